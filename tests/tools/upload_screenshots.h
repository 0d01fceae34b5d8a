// Extra states of the Upload & Grade page for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers "jobs": the file queue holding a running file (its papers in the
/// grading queue), a waiting one, a finished one with its spreadsheet and one
/// whose rubric was deleted.
void register_upload_screenshot_states();

}  // namespace penrova::ui
