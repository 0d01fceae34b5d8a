/*
 * Checks how a failure becomes a log entry and a message for the user. An exception is turned into
 * a message and a trace, the trace is appended to crash.log under a time stamp, and the path that
 * comes back, if any, is named in the message box. The fixture fixes the clock so that the stamps
 * can be compared exactly.
 */
#include "penrova/shell/crash_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "penrova/foundation/clock.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2025-03-01T14:05:09 local time, whatever the machine's zone.
    std::tm tm{};
    // Years count from 1900 and months from 0, so 125 and 2 mean March 2025.
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    // A negative value lets mktime work out whether summer time applies, so the local hour stays
    // 14 in any zone.
    tm.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    clock::set_clock_for_tests([when] { return when; });
  }
  void TearDown() override { clock::set_clock_for_tests(nullptr); }
  testing::TempAppDir app_dir_;
};

TEST_F(CrashReport, AppendsStampedEntriesToCrashLog) {
  const auto first = append_crash_log("std::runtime_error: boom");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, get_app_dir() / "crash.log");
  const auto second = append_crash_log("second");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(testing::slurp(*first),
            "\n--- 2025-03-01T14:05:09 ---\nstd::runtime_error: boom\n"
            "\n--- 2025-03-01T14:05:09 ---\nsecond\n");
}

TEST_F(CrashReport, UnwritableLogGivesNoPathAndTheBoxNamesNone) {
  // The application directory's place is taken by a file: the tree cannot be created.
  testing::spit(app_dir_.path() / "blocker", "x");
  set_app_dir_for_tests(app_dir_.path() / "blocker" / "app");
  const auto log = append_crash_log("trace");
  EXPECT_FALSE(log.has_value());
  EXPECT_EQ(crash_box_text("disk on fire", log), "Penrova crashed with:\n\ndisk on fire");
  EXPECT_EQ(crash_box_text("disk on fire", fs::path("/x/crash.log")),
            "Penrova crashed with:\n\ndisk on fire\n\nDetails were saved to:\n/x/crash.log");
}

TEST(CrashText, DescribesTypeMessageAndNestedCauses) {
  std::exception_ptr failure;
  try {
    try {
      throw std::out_of_range("index 7");
    } catch (...) {
      // This has to run inside the catch block, because it attaches the exception being handled,
      // here the out_of_range, as the cause of the new one.
      std::throw_with_nested(std::runtime_error("could not build the Home page"));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const CrashInfo info = describe_failure(failure);
  EXPECT_EQ(info.message, "could not build the Home page");
  EXPECT_NE(info.trace.find("could not build the Home page"), std::string::npos) << info.trace;
  EXPECT_NE(info.trace.find("caused by: std::out_of_range: index 7"), std::string::npos) << info.trace;

  // A thrown int is no std::exception and has no what(), so a general message stands in for it.
  const CrashInfo odd = describe_failure(std::make_exception_ptr(42));
  EXPECT_EQ(odd.message, "unknown failure");
  EXPECT_EQ(crash_console_prompt("boom"), "\nPenrova crashed with: boom\nPress Enter to exit...");
  EXPECT_EQ(crash_log_entry("T", "trace"), "\n--- T ---\ntrace\n");
}

}  // namespace
}  // namespace penrova
