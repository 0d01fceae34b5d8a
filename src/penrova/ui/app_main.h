#pragma once

namespace penrova::ui {

/// Runs the application: start-up, event loop, crash report. Returns the exit code.
int run_application(int argc, char** argv);

}  // namespace penrova::ui
