/*
 * Turns what is known about a paper, or the reason a step failed, into sentences for the teacher.
 * Nothing is kept between calls: the text comes from the arguments alone, usually by putting
 * values into a template's named placeholders through fill_in. identity_notes reads a whole
 * QueueItem and may return several notes, while the other builders return one string. The filing
 * notes start with shared constants that has_filing_note looks for in the flags, so their wording
 * doubles as the marker.
 */
#include "penrova/queue/queue_messages.h"

#include <algorithm>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/queue/queue_manager.h"

namespace penrova {

namespace {

// With seven students, six names are listed and "…" follows the sixth; with six or fewer there is
// no "…".
constexpr std::size_t MAX_NAMES_LISTED = 6;

std::string fill_in(std::string text, std::string_view field, std::string_view value) {
  return text::replace_all(std::move(text), field, value);
}

std::string several_students_note(const DetectedIdentity& d) {
  const std::vector<std::string>& students = d.ambiguous_students;
  // The std::min keeps the end iterator inside the list when there are fewer students than the
  // limit.
  std::vector<std::string> shown(students.begin(), students.begin() + std::min(students.size(), MAX_NAMES_LISTED));
  std::string who = text::join(shown, ", ");
  if (students.size() > MAX_NAMES_LISTED) who += "…";
  // The leading space belongs to the scope, so without any classes the sentence runs straight on
  // to the names with no double space.
  std::string scope = d.ambiguous_classes.empty() ? std::string() : " across " + text::join(d.ambiguous_classes, ", ");
  std::string note =
      "Auto-detected name \"{raw}\" matches more than one student{scope} ({who}) — filed under the name as "
      "written, since picking one would be a guess. Set the right student manually.";
  return fill_in(fill_in(fill_in(note, "{raw}", d.raw_name), "{scope}", scope), "{who}", who);
}

}  // namespace

// The three checks are independent, so one paper can collect notes from more than one of them. The
// list is empty when the name matched, was no nearest guess and the class did not come from the
// page.
std::vector<std::string> identity_notes(const QueueItem& item) {
  std::vector<std::string> notes;
  const DetectedIdentity d = item.detected();
  const std::string class_name = item.class_name();
  if (!d.matched) {
    if (!d.ambiguous_students.empty()) {
      notes.push_back(several_students_note(d));
    } else {
      notes.push_back(
          fill_in("Auto-detected name \"{raw}\" wasn't found on any roster — used as-is. Double check it "
                  "and pick the right student if needed.",
                  "{raw}", d.raw_name));
    }
    // Asked only for an unmatched name, and added after either of the two notes above.
    if (d.raw_class.empty()) {
      notes.push_back(
          "No class was written on the page either — writing the class in the header (e.g. \"Class: 11.5\") is "
          "what lets a first name alone be matched to the right student.");
    }
  }
  if (d.nearest_guess) {
    // The score is a fraction turned into a whole percentage: 0.875 becomes 87.5 and is shown as
    // 88.
    std::string pct = std::to_string(round_half_even(d.nearest_score * 100.0));
    std::string note =
        "No exact match for \"{raw}\" on the {class} roster, so this was filed under the closest name on it "
        "({pct}% alike). Worth confirming it is the right student.";
    // Without a class name the sentence still reads properly, as "on the selected roster".
    notes.push_back(
        fill_in(fill_in(fill_in(note, "{raw}", d.raw_name), "{class}", class_name.empty() ? "selected" : class_name),
                "{pct}", pct));
  }
  if (d.class_from_page) {
    // The class matched one of the teacher's but the student was not on its
    // roster, so no class was filed: name the class as written rather than
    // showing empty quotes.
    const std::string shown = class_name.empty() ? d.raw_class : class_name;
    notes.push_back(
        fill_in("Class \"{class_name}\" was read off the page, not picked in the app — check it landed in "
                "the right gradebook.",
                "{class_name}", shown));
  }
  return notes;
}

namespace {
// has_filing_note searches for these exact words. Rewording one changes the writer and the search
// together, but flags already holding the earlier wording are no longer recognised.
constexpr const char* FILING_NOTE_START = "Couldn't file a copy in the student's folder (";
constexpr const char* REPORT_NOTE_START = "The Word report couldn't be saved (";
}  // namespace

std::string filing_note(const std::string& message) {
  return fill_in(std::string(FILING_NOTE_START) + "{message}). The grade itself was saved to History.", "{message}",
                 message);
}

std::string report_failed_note(const std::string& reason) {
  return fill_in(std::string(REPORT_NOTE_START) + "{reason}); only the transcription was filed.", "{reason}", reason);
}

std::string note_not_in_history_note(const std::string& reason) {
  return fill_in("(This note couldn't be added to the paper in History: {reason}.)", "{reason}", reason);
}

// Searches the whole string, because a filing note may stand after other notes in the flags.
bool has_filing_note(const std::string& flags) {
  return flags.find(FILING_NOTE_START) != std::string::npos || flags.find(REPORT_NOTE_START) != std::string::npos;
}

std::string queue_not_saved_message(const std::string& reason) {
  return fill_in(
      "Can't save the grading queue ({reason}), so this paper's grade was not stored. Free some disk space, then "
      "press \"Grade again\".",
      "{reason}", reason);
}

std::string all_attempts_failed(const std::string& last_message) {
  // The failure message is joined on outside fill_in, so any braces in it stay as they are.
  return last_message + "\n\n" +
         fill_in(
             "(Ostrel regraded this {attempts} times, waiting in between, and it failed every time. Use \"Grade "
             "again\" to try once more.)",
             "{attempts}", std::to_string(MAX_GRADING_ATTEMPTS));
}

// The number is printed as given, so the caller must already count pages from 1.
std::string missing_page_message(std::size_t page_number, const std::string& path) {
  return "The photo of page " + std::to_string(page_number) + " is missing: " + path;
}

}  // namespace penrova
