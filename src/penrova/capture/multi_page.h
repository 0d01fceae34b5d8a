// Multi-page capture: the stack of pages of the paper being photographed, and
// the page-name reads that run beside it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/jobs/job_runner.h"

namespace penrova {

/// What a page-name read found, reduced to what the stack needs: `resolved_name`
/// and the class only when the name matched a roster entry.
struct PageNameOutcome {
  std::string resolved_name;
  std::string raw_name;
  std::optional<std::string> class_id;
  std::string class_name;
};

/// The pages captured for the current paper and the identity adopted for it.
struct MultiPageStack {
  std::vector<std::filesystem::path> pages;
  std::string student_name;  // roster name adopted for the stack
  std::string raw_name;      // name as read from the first page that carried one
  std::optional<std::string> class_id;
  std::string class_name;

  std::size_t size() const { return pages.size(); }
  bool empty() const { return pages.empty(); }
  /// Forgets the adopted name, raw name and class (the pages stay).
  void clear_identity();
  /// Empties the stack and forgets its identity.
  void clear();
  /// Takes the class only when `id` is present and the stack has none yet.
  void adopt_class(const std::optional<std::string>& id, const std::string& name);
};

/// True when a typed name counts as set by hand for a multi-page photo: it is
/// non-empty and differs from the stack's adopted name (such a photo skips the
/// page-name read).
bool name_set_by_hand(const MultiPageStack& stack, const std::string& typed_name);

/// True when the outcome is a new student's first page: the stack has pages,
/// both raw names are non-empty, and it is not the same student (same resolved
/// name, or raw names equal ignoring case).
bool is_new_student(const MultiPageStack& stack, const PageNameOutcome& outcome);

/// What the page shows after an outcome has been applied.
struct AppliedOutcome {
  std::optional<std::string> name_for_box;  // put into the student-name box
  std::string caption_prefix;               // before "Page {n} captured. …"
};

/// Adds `photo` to the stack under the rules for an outcome. Call it after the
/// current paper has been finished when `is_new_student` said so, passing
/// `new_student` = true.
AppliedOutcome apply_page_name_outcome(MultiPageStack& stack, const std::filesystem::path& photo,
                                       const PageNameOutcome& outcome, bool new_student);

/// The page-name reads of multi-page capture, handed back strictly in capture
/// order: a later page whose read finishes first waits for the earlier ones,
/// so pages join the stack in the order they were photographed. A photo that
/// needs no read still takes its place in that order.
class PageNameReads {
 public:
  using Work = std::function<PageNameOutcome()>;
  /// Runs a task off the UI thread and returns its job (an empty handle when
  /// the runner does not track it). Tests pass one that keeps the tasks so
  /// they can finish in any order.
  using Runner = std::function<JobHandle<Done>(std::function<void()>)>;

  struct Ready {
    std::filesystem::path photo;
    std::optional<PageNameOutcome> outcome;  // nothing for a photo that needed no read
  };

  /// Reads run as jobs of `jobs`.
  explicit PageNameReads(JobRunner& jobs);
  explicit PageNameReads(Runner runner) : runner_(std::move(runner)) {}
  PageNameReads(const PageNameReads&) = delete;
  PageNameReads& operator=(const PageNameReads&) = delete;

  /// Runs `work` in the background for `photo` and returns its job, so the
  /// caller learns when to look at take_ready again. A failing read counts
  /// as nothing read (an empty outcome).
  JobHandle<Done> start_read(const std::filesystem::path& photo, Work work);
  /// A photo that joins the stack without a read, in its capture-order place.
  void add_without_read(const std::filesystem::path& photo);

  /// The photos whose turn has come, oldest first; stops at the first read
  /// still running. UI thread only.
  std::vector<Ready> take_ready();

  /// Photos captured but not yet handed back (reads running or waiting their turn).
  bool busy() const { return !queue_.empty(); }
  std::size_t waiting() const { return queue_.size(); }

  struct Holder;

 private:
  struct Slot {
    std::filesystem::path photo;
    std::shared_ptr<Holder> holder;  // null for a photo that needed no read
  };
  Runner runner_;
  std::deque<Slot> queue_;
};

}  // namespace penrova
