// The few questions the program answers on the command line without opening
// a window, so a technician can check an installed copy over a terminal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace penrova::command_line {

struct Reply {
  std::string text;
  int exit_code = 0;
};

/// "penrova (Ostrel GradeBook) <version>" and a line of where the data lives.
std::string version_text();

/// Usage, the options, and `data_dir` (the running user's data folder).
std::string help_text(const std::filesystem::path& data_dir);

/// The reply to --help / -h or --version among `args` (argv without the
/// program name), the first one found deciding; nullopt when the window is
/// to start. Every other argument is left to the window toolkit, which has
/// options of its own (-platform, -style, ...).
std::optional<Reply> answer(const std::vector<std::string>& args, const std::filesystem::path& data_dir);

}  // namespace penrova::command_line
