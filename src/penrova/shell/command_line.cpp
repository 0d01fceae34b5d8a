/*
 * Answers help and version requests with finished text and exit code 0. The arguments are scanned
 * in order, so "--version -h" gives the version. Nothing is printed here: the caller gets a Reply
 * to write out, or nullopt to carry on to the window.
 */
#include "penrova/shell/command_line.h"

#include "penrova/build_settings.h"
#include "penrova/foundation/paths.h"

namespace penrova::command_line {

std::string version_text() {
  std::string text = "penrova (Ostrel GradeBook) ";
  text.append(build::VERSION).push_back('\n');
  return text;
}

std::string help_text(const std::filesystem::path& data_dir) {
  return "Usage: penrova [OPTION]\n"
         "Ostrel GradeBook: grade students' written work with an AI vision model.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "\n"
         "Without an option the window opens. Options of the window toolkit, such as\n"
         "-platform xcb, are passed on to it.\n"
         "\n"
         "Settings, API keys, rubrics, history and reports are kept in the data folder:\n"
         "  " +
         path_to_utf8(data_dir) + "\n";
}

std::optional<Reply> answer(const std::vector<std::string>& args, const std::filesystem::path& data_dir) {
  for (const auto& arg : args) {
    // Only a whole argument matches, so "--help=all" is not answered here and the scan goes on.
    if (arg == "--help" || arg == "-h") return Reply{help_text(data_dir), 0};
    if (arg == "--version") return Reply{version_text(), 0};
  }
  return std::nullopt;
}

}  // namespace penrova::command_line
