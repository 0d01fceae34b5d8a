/*
 * Links the name read from a page to a student on a roster. The search is narrowed to one class if
 * the teacher's choice or the class hint on the page yields one; otherwise all classes are
 * searched, and the flat roster is tried only when they give nothing. One hit sets matched,
 * several are reported as ambiguous for someone to decide, and none leaves the name as read.
 */
#include "penrova/grading/name_match.h"

#include <algorithm>

namespace penrova {
namespace {

void set_class(IdentityMatch& result, const RosterClass& cls) {
  result.class_id = cls.id;
  result.class_name = cls.name;
}

// The pointer refers into the caller's vector, which must stay unchanged while it is in use. Null
// means no class fits.
const RosterClass* find_class(const std::vector<RosterClass>& classes, auto&& pred) {
  const auto it = std::find_if(classes.begin(), classes.end(), pred);
  return it == classes.end() ? nullptr : &*it;
}

}  // namespace

IdentityMatch match_identity(const PageIdentity& page, const std::optional<std::string>& class_id,
                             const std::vector<RosterClass>& classes, const std::vector<std::string>& flat_roster) {
  IdentityMatch result;
  // The given id is echoed even if no such class loads; set_class replaces it once a class is
  // settled.
  result.class_id = class_id;
  result.raw_name = page.name;
  result.raw_class = page.class_hint;
  result.has_header = page.has_header;
  result.read_failed = page.read_failed;
  // Without a name there is nothing to search, but the fields read from the page are already
  // filled in.
  if (page.name.empty()) return result;
  result.name = page.name;

  // The roster to search: the teacher's class first, else the class written
  // on the page. A given class that no longer loads (deleted meanwhile) is
  // treated as no class given, so the paper can still find its student.
  const RosterClass* chosen = nullptr;
  bool given = false;
  if (class_id) {
    chosen = find_class(classes, [&](const RosterClass& c) { return c.id == *class_id; });
    if (chosen != nullptr) {
      result.class_name = chosen->name;
      given = true;
    }
  }
  if (chosen == nullptr && !page.class_hint.empty()) {
    std::vector<std::string> names;
    for (const RosterClass& c : classes) names.push_back(c.name);
    // Empty when no class fits or when differently written class names fit equally well, in which
    // case the search goes on over all classes.
    const std::string matched = match_class_name(page.class_hint, names);
    if (!matched.empty()) {
      chosen = find_class(classes, [&](const RosterClass& c) { return c.name == matched; });
      result.class_from_page = true;
    }
  }

  if (chosen != nullptr) {
    const std::vector<std::string> matches = find_roster_matches(page.name, chosen->students);
    if (matches.size() == 1) {
      result.name = matches.front();
      result.matched = true;
      set_class(result, *chosen);
    } else if (matches.size() > 1) {
      // matched stays unset and the name stays as read, but the class is known and is recorded.
      result.ambiguous_students = matches;
      set_class(result, *chosen);
    } else if (given) {
      // Only inside a class the teacher chose is the nearest name worth
      // offering, and then only as a reported guess.
      const RosterGuess guess = closest_roster_match(page.name, chosen->students);
      if (!guess.entry.empty()) {
        result.name = guess.entry;
        result.matched = true;
        set_class(result, *chosen);
        result.nearest_guess = true;
        result.nearest_score = guess.score;
      }
    }
    // A chosen class ends the search even without a match: other classes and the flat roster are
    // not consulted.
    return result;
  }

  struct Found {
    const RosterClass* cls;
    std::string entry;
  };
  std::vector<Found> found;
  for (const RosterClass& c : classes)
    for (std::string& entry : find_roster_matches(page.name, c.students)) found.push_back({&c, std::move(entry)});

  if (found.size() == 1) {
    result.name = found.front().entry;
    result.matched = true;
    set_class(result, *found.front().cls);
  } else if (found.size() > 1) {
    // The same student entry in two classes counts as two hits and lands here. The entry is then
    // listed twice, while a class name is listed once.
    for (const Found& f : found) {
      result.ambiguous_students.push_back(f.entry);
      const std::string& name = f.cls->name;
      auto& ac = result.ambiguous_classes;
      if (!name.empty() && std::find(ac.begin(), ac.end(), name) == ac.end()) ac.push_back(name);
    }
  } else {
    // The flat roster knows no classes, so a match from it sets the name but no class.
    const std::vector<std::string> matches = find_roster_matches(page.name, flat_roster);
    if (matches.size() == 1) {
      result.name = matches.front();
      result.matched = true;
    } else if (matches.size() > 1) {
      result.ambiguous_students = matches;
    }
  }
  return result;
}

}  // namespace penrova
