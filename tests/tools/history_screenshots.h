// Extra states of the History page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "three_pages" (an entry of three pages graded twice before, with
/// criteria, feedback, flags and a corrected transcription) and "viewer" (the
/// page viewer open over it).
void register_history_screenshot_states();

}  // namespace penrova::ui
