// Process entry: wires the core and the window; everything else lives in penrova_ui.
#include "penrova/app/app_main.h"

int main(int argc, char** argv) { return penrova::ui::run_application(argc, argv); }
