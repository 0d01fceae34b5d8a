// The upload dialog over the Capture & Grade page, for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "upload_dialog" (three chosen files, a class preset, splitting
/// by name) and "upload_dialog_end" (the same, scrolled to its last
/// choices) with register_screenshot_state.
void register_upload_dialog_screenshot_states();

}  // namespace penrova::ui
