// What the Capture & Grade page queues and the words it writes into its caption.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/paper_settings.h"

namespace penrova {

inline constexpr const char* NO_PHOTOS_CAPTION = "No photos captured yet this session.";

/// The grading form as the teacher left it, read when a paper is queued.
struct CaptureForm {
  std::string typed_name;
  std::optional<std::string> class_id;  // chosen in the class menu
  std::string class_name;               // loaded from that class's record (empty if it failed)
  std::string assignment_name;
  std::string weight_value;  // the weight menu's value
  bool auto_detect = true;
  bool handwriting_only = true;
  bool excel_only = false;
};

/// The form's settings for its papers: the trimmed typed name, the menu's
/// class, the assignment or else the target's name, the weight category
/// ("(no categories)" is none), the three options, corrections on, and a
/// copy of the target.
PaperSettings form_paper_settings(const CaptureForm& form, const GradingTarget& target);

/// What to enqueue for `pages` (in capture order): the form's settings, with
/// the stack's adopted class when the menu names none.
EnqueueArgs paper_args(const CaptureForm& form, const GradingTarget& target, std::vector<std::filesystem::path> pages,
                       const std::optional<std::string>& stack_class_id = std::nullopt,
                       const std::string& stack_class_name = {});

/// The student as the caption names them: the name, "(detecting name from
/// photo…)" when it is empty and auto-detection is on, or "(no name)".
std::string caption_who(const std::string& student_name, bool auto_detect);

std::string added_caption(const std::string& who);
std::string added_multi_page_caption(const std::string& who, std::size_t pages);
std::string page_captured_caption(const std::string& prefix, std::size_t pages);
/// "{n} page{s} captured", with " — ready to grade" once there is a page.
std::string multi_page_status(std::size_t pages);
std::string pages_in_progress_warning(std::size_t pages);
std::string new_student_question(std::size_t pages);
std::string no_api_key_message(const std::string& service_label);
/// What the grading pages say on entering while the AI service chosen in
/// Settings has no API key, before any work is queued; nullopt when it has one.
std::optional<std::string> missing_key_notice(const AppConfig& config);
inline constexpr const char* OPEN_SETTINGS_TEXT = "Open Settings";

/// The student-name box's hint on Capture & Grade.
inline constexpr const char* CAPTURE_NAME_HINT = "Leave blank to auto-detect, or clears itself after each capture.";

inline constexpr const char* CAPTURE_BUTTON_TEXT = "Capture  (C)";
inline constexpr const char* ADD_PAGE_BUTTON_TEXT = "Add page  (C)";
inline constexpr const char* MULTI_PAGE_ESSAY_TEXT = "Multi-page essay — combine into ONE submission";
inline constexpr const char* MULTI_PAGE_TEST_TEXT = "Multi-page test — combine into ONE submission";

}  // namespace penrova
