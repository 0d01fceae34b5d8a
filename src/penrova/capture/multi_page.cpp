/*
 * Collects the photos of one paper into a stack and decides whether a newly read name belongs to
 * the same student. Photos enter PageNameReads through start_read or add_without_read and leave
 * through take_ready in capture order. Each outcome is then tested with is_new_student and added
 * with apply_page_name_outcome. A background read shares only its Holder with the UI thread, under
 * that holder's mutex; the queue itself has no lock.
 */
#include "penrova/capture/multi_page.h"

#include <mutex>

#include "penrova/foundation/text.h"

namespace penrova {

void MultiPageStack::clear_identity() {
  student_name.clear();
  raw_name.clear();
  class_id.reset();
  class_name.clear();
}

void MultiPageStack::clear() {
  pages.clear();
  clear_identity();
}

void MultiPageStack::adopt_class(const std::optional<std::string>& id, const std::string& name) {
  // The first class found wins, and its id and name are set together, so they can't come from two
  // different pages.
  if (!id || class_id) return;
  class_id = id;
  class_name = name;
}

bool name_set_by_hand(const MultiPageStack& stack, const std::string& typed_name) {
  const std::string typed = text::trim(typed_name);
  // The adopted name is also what goes into the name box, so finding it there doesn't count as
  // typing.
  return !typed.empty() && typed != stack.student_name;
}

namespace {

bool same_student(const MultiPageStack& stack, const PageNameOutcome& outcome) {
  // The roster name is compared first, so "Ann L" and "Ann Lee" are one student when both resolve
  // to the same entry.
  if (!outcome.resolved_name.empty() && !stack.student_name.empty() && outcome.resolved_name == stack.student_name) {
    return true;
  }
  const std::string new_raw = text::trim(outcome.raw_name);
  const std::string stack_raw = text::trim(stack.raw_name);
  return !new_raw.empty() && !stack_raw.empty() && text::lower(new_raw) == text::lower(stack_raw);
}

}  // namespace

bool is_new_student(const MultiPageStack& stack, const PageNameOutcome& outcome) {
  if (stack.empty()) return false;
  const std::string new_raw = text::trim(outcome.raw_name);
  const std::string stack_raw = text::trim(stack.raw_name);
  // A page with no readable name proves nothing about a change of student, so it stays with the
  // current stack.
  return !new_raw.empty() && !stack_raw.empty() && !same_student(stack, outcome);
}

AppliedOutcome apply_page_name_outcome(MultiPageStack& stack, const std::filesystem::path& photo,
                                       const PageNameOutcome& outcome, bool new_student) {
  AppliedOutcome applied;
  const std::string new_raw = text::trim(outcome.raw_name);
  // This branch doesn't remove old pages or identity. With new_student set, the stack must already
  // have been cleared, or adopt_class would keep the previous student's class.
  if (stack.empty() || new_student) {
    if (!outcome.resolved_name.empty()) {
      applied.name_for_box = outcome.resolved_name;
      stack.student_name = outcome.resolved_name;
    }
    stack.adopt_class(outcome.class_id, outcome.class_name);
    stack.raw_name = new_raw;
    if (new_student) {
      const std::string who = outcome.resolved_name.empty() ? new_raw : outcome.resolved_name;
      applied.caption_prefix = "New student detected: " + who + ". ";
    }
  } else {
    // Later pages only fill gaps: if page 1 had no readable name and page 2 reads "Ann", "Ann" is
    // kept whatever page 3 says.
    if (!new_raw.empty() && text::trim(stack.raw_name).empty()) stack.raw_name = new_raw;
    if (!outcome.resolved_name.empty() && stack.student_name.empty()) {
      stack.student_name = outcome.resolved_name;
      applied.name_for_box = outcome.resolved_name;
    }
    stack.adopt_class(outcome.class_id, outcome.class_name);
  }
  stack.pages.push_back(photo);
  return applied;
}

// Written once by the read's thread, read by the UI thread's poll.
struct PageNameReads::Holder {
  std::mutex mutex;
  std::optional<PageNameOutcome> outcome;
};

PageNameReads::PageNameReads(JobRunner& jobs)
    : runner_([&jobs](std::function<void()> task) {
        // The runner keeps a reference to jobs, which must therefore outlive every start_read
        // call.
        return jobs.submit([task = std::move(task)](JobContext&) { task(); });
      }) {}

JobHandle<Done> PageNameReads::start_read(const std::filesystem::path& photo, Work work) {
  auto holder = std::make_shared<Holder>();
  // The slot is queued before the task starts, so its place depends on capture order and not on
  // how fast the read runs.
  queue_.push_back({photo, holder});
  // The task owns its holder, so it may outlive the page (window closing mid-read).
  return runner_([holder, work = std::move(work)] {
    PageNameOutcome outcome;
    try {
      outcome = work();
    } catch (...) {
      // A failed read counts as nothing read: the page joins the current stack.
      outcome = PageNameOutcome{};
    }
    // The lock covers only the handover, not the read itself, so take_ready doesn't block the UI
    // thread during a slow read.
    std::lock_guard lock(holder->mutex);
    holder->outcome = std::move(outcome);
  });
}

void PageNameReads::add_without_read(const std::filesystem::path& photo) { queue_.push_back({photo, nullptr}); }

std::vector<PageNameReads::Ready> PageNameReads::take_ready() {
  std::vector<Ready> ready;
  while (!queue_.empty()) {
    Slot& front = queue_.front();
    if (!front.holder) {
      ready.push_back({front.photo, std::nullopt});
    } else {
      // This lock is released at the end of the block, before pop_front may destroy the holder
      // together with its mutex.
      std::lock_guard lock(front.holder->mutex);
      if (!front.holder->outcome) break;
      ready.push_back({front.photo, std::move(front.holder->outcome)});
    }
    queue_.pop_front();
  }
  return ready;
}

}  // namespace penrova
