// Process entry of the application and the crash report around it.
#pragma once

namespace penrova::ui {

/// Runs the application: start-up, event loop, crash report. Returns the exit
/// code (0 after a normal close, 1 after a crash or without a display).
int run_application(int argc, char** argv);

/// Prepares a freshly created QApplication the way the application runs:
/// the bundled fonts, the Fusion style (so style sheets and the palette look
/// the same on every system) and the default UI font. Used by the tests, the
/// screenshot tool and the benchmarks too.
void prepare_application();

/// Whether a windowing system can be reached: on X11/Wayland systems false
/// when none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set.
bool display_available();

}  // namespace penrova::ui
