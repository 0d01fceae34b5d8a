// Cutting one file's pages into papers: fixed runs of pages, or a new paper
// wherever a page carries a student's name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/grading/name_match.h"

namespace penrova {

using PagePaths = std::vector<std::filesystem::path>;

/// The pages in order, in runs of `per_paper` (the last may be shorter).
std::vector<PagePaths> fixed_page_runs(const PagePaths& pages, std::size_t per_paper);

/// One student's run of pages while a stack is split by name.
struct PageGroup {
  PagePaths pages;
  std::string raw_name;                 // as read off the group's first page, trimmed
  std::string student_name;             // the roster match; empty when not matched
  std::optional<std::string> class_id;  // from the match
  std::string class_name;
  bool unreadable = false;  // reading the first page failed
};

/// Reads one page's header; may throw (the page then counts as unreadable).
using PageHeaderRead = std::function<IdentityMatch(const std::filesystem::path& page)>;

/// Reads the pages one at a time and hands each group on the moment it is
/// complete. A page opens a new group when its read failed or found a name
/// header or any name, unless that name is the current group's student (the
/// same roster entry, or unmatched, the same name as read); otherwise it
/// continues the current group. Stops
/// before the next read once `stop` says so.
void split_pages_by_name(const PagePaths& pages, const PageHeaderRead& read, const std::function<bool()>& stop,
                         const std::function<void(PageGroup)>& hand_on);

}  // namespace penrova
