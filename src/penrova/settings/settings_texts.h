// The words of the Settings page that depend on what it shows: the labels
// and hints of the shown service, the last-backup line and the outcome of a
// connection check.
#pragma once

#include <string>

namespace penrova::settings {

inline constexpr const char* SERVICE_CAPTION =
    "Each service keeps its own key and model below, so switching back and\n"
    "forth doesn't mean pasting a key in again. Whichever is selected here is\n"
    "what grades, reads names, and imports rubrics.";
inline constexpr const char* CONCURRENCY_CAPTION =
    "Almost all of a paper's grading time is spent waiting for the API to\n"
    "answer, so marking several at once is close to that many times faster.\n"
    "3 is the sweet spot \u2014 measured at 1.96x on real papers. Higher and the\n"
    "account starts being rate-limited, which ends up slower than not asking;\n"
    "1 grades strictly one at a time.";
inline constexpr const char* GRADE_SCALE_CAPTION =
    "Converts a submission's percentage score into a grade label \u2014 shown in History,\n"
    "the gradebook, and exported reports. Pick a preset to start from, then adjust\n"
    "the thresholds and labels below to fit how you grade.";
inline constexpr const char* SCHOOL_CAPTION =
    "Used for the letterhead on exported Student Summary reports (Gradebook \u2192\n"
    "a class \u2192 Student Summary view \u2192 Export) and for the greeting on the Home\n"
    "page. Leave any of it blank to omit \u2014 everything still works without it.";
inline constexpr const char* BACKUP_CAPTION =
    "Penrova doesn't talk to any cloud service directly. Instead, point it at a\n"
    "folder inside your local Baidu Netdisk sync folder \u2014 Baidu's own desktop app\n"
    "(installed and signed in separately) handles the actual upload from there.\n"
    "Your API key is never included in backups.";
inline constexpr const char* KEY_PLACEHOLDER = "sk-\u2026";
inline constexpr const char* BASE_URL_PLACEHOLDER = "e.g. http://192.168.1.20:8000/v1";
inline constexpr const char* CONNECTION_CHECKING = "Checking the connection\u2026";

/// "{label} API key" for a provider id.
std::string key_label(const std::string& provider_id);
/// "{label} model".
std::string model_label(const std::string& provider_id);
/// The three lines under the key entry.
std::string key_hint(const std::string& provider_id);
/// "Default: {default_model}" and the provider's note on the next line.
std::string model_hint(const std::string& provider_id);
/// Whether the provider's address is typed on the page (the custom service).
bool has_own_address(const std::string& provider_id);

/// "Last backup: {timestamp}", or "Last backup: never" when there is none.
std::string last_backup_caption(const std::string& timestamp);

/// "Connected: {model} answered."
std::string connection_success(const std::string& model);

}  // namespace penrova::settings
