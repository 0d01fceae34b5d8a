/*
 * Checks which arguments are answered with text and exit code 0 before a window opens. An answer
 * comes back as an optional reply, and an empty one means that the app should start normally.
 */
#include "penrova/shell/command_line.h"

#include <gtest/gtest.h>

#include "penrova/build_settings.h"

namespace penrova {
namespace {

using command_line::answer;

TEST(CommandLine, HelpAndVersionAreAnsweredWithoutAWindow) {
  const std::filesystem::path data_dir = "/home/teacher/.penrova";
  struct Case {
    std::vector<std::string> args;
    const char* starts_with;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: penrova"},
      {{"-h"}, "Usage: penrova"},
      {{"--version"}, "penrova (Ostrel GradeBook) "},
      // The first question decides; the toolkit's own options may come before it.
      {{"-platform", "xcb", "--version", "--help"}, "penrova (Ostrel GradeBook) "},
      {{"--help", "--version"}, "Usage: penrova"},
  };
  for (const auto& c : cases) {
    const auto reply = answer(c.args, data_dir);
    ASSERT_TRUE(reply.has_value()) << c.args.front();
    EXPECT_EQ(reply->exit_code, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(reply->text.rfind(c.starts_with, 0), 0U) << reply->text;
  }
  EXPECT_EQ(answer({"--version"}, data_dir)->text, std::string("penrova (Ostrel GradeBook) ") + build::VERSION + "\n");
  EXPECT_NE(answer({"--help"}, data_dir)->text.find("\n  /home/teacher/.penrova\n"), std::string::npos)
      << "the help names the running user's data folder";
}

// A question must match in full and in case: a longer word, missing dashes, a single dash before
// "version" or capitals all leave the reply empty.
TEST(CommandLine, AnythingElseOpensTheWindow) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"-platform", "offscreen"}, {"--helpme"}, {"help"}, {"-version"}, {"--HELP"}}) {
    EXPECT_FALSE(answer(args, "/d").has_value()) << (args.empty() ? "(none)" : args.front());
  }
}

}  // namespace
}  // namespace penrova
