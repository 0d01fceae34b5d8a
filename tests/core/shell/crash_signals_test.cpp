/*
 * Checks the log written when a signal kills the process. Each crash happens in a child process,
 * which installs the logging and raises the signal; the parent then reads the file that the
 * children left behind.
 */
#include "penrova/shell/crash_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Called only as a death test statement, so the handlers are installed in the child and the test
// process keeps its own. Not being inlined keeps this function a frame of its own.
[[gnu::noinline]] void crash_here(int signal) {
  install_crash_signal_log(crash_signal_log_path());
  std::raise(signal);
}

TEST(CrashSignals, ASignalLeavesItsNameAndABacktraceAndStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
  testing::TempAppDir app_dir;
  const fs::path log = crash_signal_log_path();
  EXPECT_EQ(log.parent_path(), get_app_dir());
  EXPECT_EQ(log.filename(), "crash-signal.log");

  // KilledBySignal fails on an ordinary exit, so the handler must let the signal end the process
  // after logging.
  EXPECT_EXIT(crash_here(SIGSEGV), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(crash_here(SIGABRT), ::testing::KilledBySignal(SIGABRT), "");

  const std::string text = read_all(log);
  const std::size_t segv = text.find("--- signal 11 (SIGSEGV) at ");
  const std::size_t abrt = text.find("--- signal 6 (SIGABRT) at ");
  ASSERT_NE(segv, std::string::npos) << text;
  ASSERT_NE(abrt, std::string::npos) << text;
  EXPECT_LT(segv, abrt);  // appended, the earlier entry kept
  // backtrace_symbols_fd writes one line per frame: more than the header.
  const std::string first = text.substr(segv, abrt - segv);
  EXPECT_GE(std::count(first.begin(), first.end(), '\n'), 4) << first;
  EXPECT_NE(first.find("test_shell"), std::string::npos) << first;
}

}  // namespace
}  // namespace penrova
