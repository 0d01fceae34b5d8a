/*
 * Turns a caught exception into a short message and a longer trace, and records and words the
 * crash. describe_failure comes first: its trace is what append_crash_log stores, its message is
 * what the console and box texts quote, and the path the log step returns tells crash_box_text
 * whether to mention a saved file.
 */
#include "penrova/shell/crash_report.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/storage/config.h"

namespace penrova {
namespace fs = std::filesystem;

namespace {

std::string type_name(const std::type_info& type) {
#if defined(__GNUG__)
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && name) return name.get();
#endif
  return type.name();
}

// C++ exceptions carry no stack, so the log records the chain of causes
// (std::throw_with_nested) from the outermost failure inwards.
void describe_into(const std::exception& e, int depth, std::string& out) {
  if (depth > 0) out += "\ncaused by: ";
  out += type_name(typeid(e)) + ": " + e.what();
  try {
    // Does nothing when the exception carries no nested one, which is what ends the recursion.
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    describe_into(inner, depth + 1, out);
  } catch (...) {
    out += "\ncaused by: unknown failure";
  }
}

}  // namespace

CrashInfo describe_failure(const std::exception_ptr& failure) {
  CrashInfo info;
  // Rethrowing a null exception_ptr is undefined, so this case is settled before the try.
  if (!failure) {
    info.message = "unknown failure";
    info.trace = info.message;
    return info;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    info.message = e.what();
    describe_into(e, 0, info.trace);
  } catch (...) {
    info.message = "unknown failure";
    info.trace = "unknown failure (not a std::exception)";
  }
  return info;
}

std::string crash_log_entry(const std::string& timestamp, const std::string& trace) {
  return "\n--- " + timestamp + " ---\n" + trace + "\n";
}

// The function is noexcept, so an exception escaping it would end the program in the middle of
// reporting a crash. A failure to create the folder, read the old log or write the new one
// therefore becomes nullopt.
std::optional<fs::path> append_crash_log(const std::string& trace) noexcept {
  try {
    const fs::path dir = get_app_dir();
    platform::create_private_folder(dir);
    const fs::path log = dir / "crash.log";
    std::string bytes;
    std::error_code ec;
    if (fs::exists(log, ec)) bytes = read_file(log);
    bytes += crash_log_entry(clock::iso_now(), trace);
    // Rewritten whole through the atomic writer so an interrupted report can
    // never truncate the earlier ones.
    write_file_atomic(log, bytes);
    return log;
  } catch (...) {
    return std::nullopt;
  }
}

std::string crash_console_prompt(const std::string& message) {
  return "\nPenrova crashed with: " + message + "\nPress Enter to exit...";
}

std::string crash_box_text(const std::string& message, const std::optional<fs::path>& log_path) {
  std::string text = "Penrova crashed with:\n\n" + message;
  if (log_path) text += "\n\nDetails were saved to:\n" + path_to_utf8(*log_path);
  return text;
}

}  // namespace penrova
