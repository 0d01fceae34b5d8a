/*
 * Cuts a file's pages into papers, either by count or by the names read off them. Splitting by
 * name keeps a single group open: each page read either joins it or closes it and opens the next,
 * so papers are handed on in page order while later pages are still unread.
 */
#include "penrova/uploads/paper_split.h"

#include <algorithm>

#include "penrova/foundation/text.h"

namespace penrova {

std::vector<PagePaths> fixed_page_runs(const PagePaths& pages, std::size_t per_paper) {
  std::vector<PagePaths> runs;
  // A step of 0 would never advance the loop. Five pages in runs of 2 give 2, 2 and 1.
  if (per_paper == 0) per_paper = 1;
  for (std::size_t start = 0; start < pages.size(); start += per_paper) {
    const std::size_t end = std::min(pages.size(), start + per_paper);
    runs.emplace_back(pages.begin() + static_cast<std::ptrdiff_t>(start),
                      pages.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return runs;
}

namespace {

IdentityMatch read_or_failed(const PageHeaderRead& read, const std::filesystem::path& page) {
  try {
    return read(page);
  } catch (...) {
    // Erring towards a paper of its own: its name is read again at grading time.
    IdentityMatch failed;
    failed.read_failed = true;
    return failed;
  }
}

PageGroup open_group(const IdentityMatch& match) {
  PageGroup group;
  group.raw_name = text::trim(match.raw_name);
  if (match.matched) {
    group.student_name = match.name;
    group.class_id = match.class_id;
    group.class_name = match.class_name;
  }
  group.unreadable = match.read_failed;
  return group;
}

/// A page naming the student whose paper is open continues it: many students
/// write their name on every page. Matched names compare as roster entries,
/// others as read.
bool names_current_student(const PageGroup& group, const IdentityMatch& match) {
  // A failed read has no name to compare, so a named page after an unreadable one opens its own
  // paper.
  if (match.read_failed || group.unreadable) return false;
  if (match.matched && !group.student_name.empty())
    return match.name == group.student_name && match.class_id == group.class_id;
  // Also reached when just one of the two is matched to the roster. An empty name never counts as
  // the same student.
  const std::string read = normalize_detected_name(match.raw_name);
  return !read.empty() && read == normalize_detected_name(group.raw_name);
}

}  // namespace

void split_pages_by_name(const PagePaths& pages, const PageHeaderRead& read, const std::function<bool()>& stop,
                         const std::function<void(PageGroup)>& hand_on) {
  std::optional<PageGroup> current;
  for (const auto& page : pages) {
    if (stop && stop()) break;
    const IdentityMatch match = read_or_failed(read, page);
    const bool named = !text::trim(match.raw_name).empty();
    const bool opens = match.read_failed || match.has_header || named;
    // The first page opens a group even without a name. Pages reading Ana, nothing, Ana, Ben give
    // one paper of three pages and one of one.
    if (!current || (opens && !names_current_student(*current, match))) {
      if (current) hand_on(std::move(*current));
      current = open_group(match);
    }
    current->pages.push_back(page);
  }
  // Reached after a stop as well, so the group open at that moment is handed on with the pages it
  // has so far.
  if (current && !current->pages.empty()) hand_on(std::move(*current));
}

}  // namespace penrova
