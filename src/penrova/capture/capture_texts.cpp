/*
 * Turns the capture form's values into the settings and arguments of a queued paper, and builds
 * the captions, warnings and questions shown along the way. paper_args relies on
 * form_paper_settings for the settings and then only fills in a missing class. The functions keep
 * no state of their own, so names and page counts come in as arguments.
 */
#include "penrova/capture/capture_texts.h"

#include "penrova/capture/menu_labels.h"
#include "penrova/foundation/text.h"

namespace penrova {

PaperSettings form_paper_settings(const CaptureForm& form, const GradingTarget& target) {
  PaperSettings paper;
  paper.target = target;
  paper.student_name = text::trim(form.typed_name);
  paper.class_id = form.class_id;
  // A class name without a class id is dropped.
  if (form.class_id) paper.class_name = form.class_name;
  paper.assignment_name = text::trim(form.assignment_name);
  // Runs after the trim, so a name of blanks also falls back to the target's name.
  if (paper.assignment_name.empty()) paper.assignment_name = target.name();
  // The menu's placeholder label becomes an empty category, so it is not stored as if it were a
  // real one.
  paper.weight_category = form.weight_value == NO_CATEGORIES_LABEL ? std::string() : form.weight_value;
  paper.auto_detect = form.auto_detect;
  paper.handwritten_only = form.handwriting_only;
  paper.skip_gradebook = form.excel_only;
  paper.corrections = true;
  return paper;
}

EnqueueArgs paper_args(const CaptureForm& form, const GradingTarget& target, std::vector<std::filesystem::path> pages,
                       const std::optional<std::string>& stack_class_id, const std::string& stack_class_name) {
  EnqueueArgs args;
  args.image_paths = std::move(pages);
  args.settings = form_paper_settings(form, target);
  // A class chosen on the form wins over the stack's. Id and name are replaced together, so they
  // cannot come from different classes.
  if (!args.settings.class_id && stack_class_id) {
    args.settings.class_id = stack_class_id;
    args.settings.class_name = stack_class_name;
  }
  return args;
}

std::string caption_who(const std::string& student_name, bool auto_detect) {
  // Tested before auto_detect, so a known name is shown even when detection is on.
  if (!student_name.empty()) return student_name;
  return auto_detect ? "(detecting name from photo…)" : "(no name)";
}

std::string added_caption(const std::string& who) { return "Added " + who + " to the queue."; }

std::string added_multi_page_caption(const std::string& who, std::size_t pages) {
  return "Added " + who + "'s " + std::to_string(pages) + "-page essay to the queue.";
}

std::string page_captured_caption(const std::string& prefix, std::size_t pages) {
  const std::string n = std::to_string(pages);
  // The prefix is joined directly to "Page", so it must bring its own trailing space.
  return prefix + "Page " + n +
         " captured. Keep capturing this student's remaining pages, then click \"Finish & "
         "Grade\" (" +
         n + " so far).";
}

std::string multi_page_status(std::size_t pages) {
  std::string s = std::to_string(pages) + " page" + plural_s(pages) + " captured";
  // Zero pages leaves the status ending at "captured", with no offer to grade.
  if (pages > 0) s += " — ready to grade";
  return s;
}

std::string pages_in_progress_warning(std::size_t pages) {
  return "You have " + std::to_string(pages) +
         " page(s) captured that haven't been graded yet. Use \"Finish & Grade\" or \"New "
         "Student\" to resolve them before turning this off.";
}

std::string new_student_question(std::size_t pages) {
  return "You have " + std::to_string(pages) + " page" + plural_s(pages) +
         " captured that haven't been graded yet.\n\nGrade them now as this student's "
         "submission before starting a new one?";
}

std::string no_api_key_message(const std::string& service_label) {
  return "Add your " + service_label + " API key in Settings first.";
}

std::optional<std::string> missing_key_notice(const AppConfig& config) {
  // Trimming makes a key of only blanks count as missing; nullopt says a key is present, not that
  // the service accepts it.
  if (!text::trim(active_api_key(config)).empty()) return std::nullopt;
  return "No API key is set for " + active_provider(config).label +
         " (the AI service chosen in Settings), so nothing can be graded yet. Add the key in Settings before you "
         "queue any work.";
}

}  // namespace penrova
