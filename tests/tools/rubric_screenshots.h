// Extra states of the Rubrics page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "per_page" (a per-page rubric whose totals line carries every
/// kind of warning) and "suggestions" (criteria suggested by a local fake
/// service shown in the suggestion card).
void register_rubric_screenshot_states();

}  // namespace penrova::ui
