// The crash log for a crash by signal (a fault in the program or a library
// under it): the signal and a backtrace, written from the signal handler
// itself into crash-signal.log beside crash.log. Nothing else can run then.
#pragma once

#include <filesystem>

namespace penrova {

/// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that
/// append "--- signal {n} ({name}) at {unix time} ---" and a backtrace to
/// `log_path`, then let the signal end the process as it would have. The
/// path is fixed now; later calls replace it. Best effort: a handler that
/// cannot open the file still ends the process the same way.
void install_crash_signal_log(const std::filesystem::path& log_path);

/// crash-signal.log in the application directory, beside crash.log.
std::filesystem::path crash_signal_log_path();

}  // namespace penrova
