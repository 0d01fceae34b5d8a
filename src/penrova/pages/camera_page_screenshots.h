// Extra states of the Capture & Grade page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "live" (a camera frame in the viewfinder, the queue holding
/// pending, grading, done and error rows) and "multi_page" (the multi-page
/// box with pages stacked) with register_screenshot_state.
void register_camera_screenshot_states();

}  // namespace penrova::ui
