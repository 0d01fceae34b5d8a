// The words the History page shows the teacher, kept beside the logic that
// decides when each one is shown.
#pragma once

namespace penrova::history_view {

// Each text is a pointer to a string literal, which lives as long as the program, so callers may
// keep the pointer. Being inline constexpr, the constants can sit in a header that several sources
// include and still have one definition each.
inline constexpr const char* LIST_HEADER = "Graded submissions";
inline constexpr const char* EMPTY_LIST = "No graded submissions yet.";
inline constexpr const char* NO_SELECTION = "Select an entry";
inline constexpr const char* BACK_LABEL = "Back to Capture";
inline constexpr const char* REGRADE_LABEL = "Grade this again";
inline constexpr const char* REGRADE_QUEUED_LABEL = "Queued for regrading\u2026";
inline constexpr const char* EXPORT_LABEL = "Export report (.docx)";
inline constexpr const char* DELETE_LABEL = "Delete entry";
inline constexpr const char* THUMBNAIL_CAPTION = "Click a page to view it full size";
inline constexpr const char* OVERALL_FEEDBACK = "Overall feedback";
inline constexpr const char* FLAGS_HEADING = "Flags for teacher review";
inline constexpr const char* TRANSCRIPTION_HEADING = "Transcription the grade was based on";
inline constexpr const char* REGRADE_FROM_TEXT_LABEL = "Regrade from this text";
inline constexpr const char* MY_SCORE_LABEL = "My score";
inline constexpr const char* MY_SCORE_PLACEHOLDER = "your total";
inline constexpr const char* MY_SCORE_SAVE = "Save my score";
// Adjacent literals are joined with nothing between them, so each piece must end in its own space.
// The text names the Agreement card, the heading held in AGREEMENT_HEADER; reword the two
// together.
inline constexpr const char* MY_SCORE_TOOLTIP =
    "Your own total for this paper, kept beside the model's score (which stays as it is). Leave it empty and save "
    "to remove it. The Agreement card compares the two over the papers you have scored.";
inline constexpr const char* MY_SCORE_REFUSED_TITLE = "Can't save your score";
inline constexpr const char* MY_SCORE_FAILED_TITLE = "Couldn't save your score";
inline constexpr const char* ENTRY_GONE_TEXT = "This paper isn't in History any more.";
inline constexpr const char* AGREEMENT_HEADER = "Agreement";
inline constexpr const char* AGREEMENT_OPEN = "Show";
inline constexpr const char* AGREEMENT_CLOSE = "Hide";
inline constexpr const char* AGREEMENT_CLASS = "Class";
inline constexpr const char* AGREEMENT_ASSIGNMENT = "Assignment";
// history_filter.h holds the same words for its menus as ALL_CLASSES_CHOICE and
// ALL_ASSIGNMENTS_CHOICE. They are separate constants, so a change of wording here does not reach
// them.
inline constexpr const char* ALL_CLASSES = "All classes";
inline constexpr const char* ALL_ASSIGNMENTS = "All assignments";
inline constexpr const char* LARGEST_DIFFERENCES = "Largest differences";

inline constexpr const char* REGRADE_TOOLTIP =
    "Marks this paper again from the same pages, with the same rubric and the same settings it was graded with. The "
    "new score replaces this one here and in the gradebook; the score it replaced is kept on the record below.";

inline constexpr const char* CANT_REGRADE_TITLE = "Can't grade this again";
// Covers two causes, lost pages or a lost rubric, since this text does not tell the teacher which
// one applies. The \n\n sets the bracketed hint apart as a second paragraph.
inline constexpr const char* CANT_REGRADE_TEXT =
    "The pages for this submission, or the rubric it was graded against, aren't available any more \u2014 so there's "
    "nothing to grade a second time.\n\n(Captured pages live in the captures folder; a rubric that has been deleted "
    "would need recreating.)";
// Says nothing of pages, because grading corrected text needs only the rubric or answer key.
inline constexpr const char* CANT_REGRADE_FROM_TEXT_TEXT =
    "The rubric or answer key this paper was graded against isn't available any more, so the corrected text can't "
    "be graded.\n\n(A rubric that has been deleted would need recreating.)";
// transcription_refusal returns this text when nothing is left after trimming. It quotes the
// button's label, so it has to change along with REGRADE_FROM_TEXT_LABEL.
inline constexpr const char* BLANK_TRANSCRIPTION_TEXT =
    "The transcription is empty, so there is nothing to grade. Type or paste what the student wrote, then press "
    "\u201cRegrade from this text\u201d again.";
inline constexpr const char* REGRADING_TITLE = "Grading again";
// Promises the teacher that the replaced score stays on the entry, as REGRADE_TOOLTIP does; keep
// both in step with what a regrade stores.
inline constexpr const char* REGRADING_TEXT =
    "This paper has been added to the grading queue. When it finishes, the new score replaces this one here and in "
    "the gradebook \u2014 the score it replaced is kept on this entry so you can compare the two.";

inline constexpr const char* EXPORT_DIALOG_TITLE = "Export report";
// The bracketed pattern names the same extension as EXPORT_LABEL, so the two belong together.
inline constexpr const char* WORD_FILTER = "Word document (*.docx)";
inline constexpr const char* EXPORT_FAILED_TITLE = "Export failed";
inline constexpr const char* EXPORTED_TITLE = "Exported";

inline constexpr const char* DELETE_TITLE = "Delete";
inline constexpr const char* DELETE_QUESTION = "Delete this graded entry? This can't be undone.";

// viewer_caption spells out these same words itself when the student has no name, so rewording
// this constant leaves that caption as it was.
inline constexpr const char* VIEWER_TITLE = "Student work";
inline constexpr const char* FIT_LABEL = "Fit";
inline constexpr const char* PREV_LABEL = "Prev";
inline constexpr const char* NEXT_LABEL = "Next";

}  // namespace penrova::history_view
