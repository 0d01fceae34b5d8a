// Extra states of the Settings page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "custom_service" (the OpenAI-compatible service with its address,
/// a typed key and a connection result), "grade_scale" (scrolled to the
/// grade-scale card) and "backup" (scrolled to the foot:
/// the grade rows, school details and a backup under way).
void register_settings_screenshot_states();

}  // namespace penrova::ui
