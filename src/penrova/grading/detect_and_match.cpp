/*
 * Reads the student's name from a page image and matches it against the stored classes and roster.
 * detect_and_match_name asks the model first, then loads the candidates and leaves the choice to
 * match_identity.
 */
#include "penrova/ai/model_client.h"
#include "penrova/grading/name_match.h"
#include "penrova/grading/transcription.h"
#include "penrova/storage/stores.h"

namespace penrova {

std::vector<RosterClass> load_roster_classes() {
  std::vector<RosterClass> out;
  for (const ClassSummary& summary : list_classes()) {
    try {
      const ClassRecord record = load_class(summary.id);
      out.push_back({summary.id, record.name(), record.students()});
    } catch (const std::exception&) {
      // A class that cannot be loaded is simply not searched.
    }
  }
  return out;
}

IdentityMatch detect_and_match_name(const std::filesystem::path& image_path, const std::optional<std::string>& class_id,
                                    const std::string& api_key, const std::string& model) {
  PageIdentity page;
  try {
    const Json identity = detect_student_identity(image_path, api_key, model);
    page.name = identity.value("name", "");
    page.class_hint = identity.value("class_hint", "");
    page.has_header = identity.value("has_header", false);
  } catch (const GradingError&) {
    // Only a GradingError turns into an identity without a name; other exceptions reach the
    // caller.
    page = PageIdentity{"", "", false, true};
  }
  // Without a name there is nothing to search for, so no class or roster is loaded.
  if (page.name.empty()) return match_identity(page, class_id, {}, {});
  return match_identity(page, class_id, load_roster_classes(), load_roster());
}

}  // namespace penrova
