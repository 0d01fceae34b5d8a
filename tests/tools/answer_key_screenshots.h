// Extra states of the Answer Keys page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "generated" (a key a local fake service generated from a blank
/// Word test, with review marks and the export enabled) beside the page's
/// plain, empty look.
void register_answer_key_screenshot_states();

}  // namespace penrova::ui
