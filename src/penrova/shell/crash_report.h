// The last-resort crash report: what goes into crash.log and what the teacher
// is shown when a failure escapes start-up or the event loop.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace penrova {

struct CrashInfo {
  std::string message;  // the failure's own message ({exc})
  std::string trace;    // the failure described for crash.log
};

/// Describes a caught failure: its type, its message and any nested causes.
CrashInfo describe_failure(const std::exception_ptr& failure);

/// One crash.log entry: "\n--- {timestamp} ---\n{trace}\n".
std::string crash_log_entry(const std::string& timestamp, const std::string& trace);

/// Appends an entry stamped now to crash.log in the application directory
/// (creating the tree first). Best effort: returns the log path only when the
/// write succeeded.
std::optional<std::filesystem::path> append_crash_log(const std::string& trace) noexcept;

/// "\nPenrova crashed with: {exc}\nPress Enter to exit..."
std::string crash_console_prompt(const std::string& message);

/// "Penrova crashed with:\n\n{exc}" plus "\n\nDetails were saved to:\n{log}"
/// when the log was written.
std::string crash_box_text(const std::string& message, const std::optional<std::filesystem::path>& log_path);

inline constexpr const char* CRASH_BOX_TITLE = "Penrova";

}  // namespace penrova
