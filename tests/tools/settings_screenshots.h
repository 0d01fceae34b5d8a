// Extra states of the Settings page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "custom_service" (the OpenAI-compatible service with its address,
/// a typed key and a connection result), "grade_scale" (scrolled to the
/// grade-scale card) and "backup" (scrolled to the foot:
/// the grade rows, school details and a backup under way), "sync_signed_out"
/// (the backup and team-sync cards, nobody signed in) and "sync_signed_in"
/// (signed in, a folder picked, a last sync with its errors listed).
void register_settings_screenshot_states();

}  // namespace penrova::ui
