// Process entry: answers --help and --version without a window, otherwise
// wires the core and the window; everything else lives in penrova_ui.
#include <iostream>
#include <string>
#include <vector>

#include "penrova/app/app_main.h"
#include "penrova/foundation/platform.h"
#include "penrova/shell/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto reply = penrova::command_line::answer(args, penrova::platform::default_app_dir())) {
    std::cout << reply->text << std::flush;
    return reply->exit_code;
  }
  return penrova::ui::run_application(argc, argv);
}
