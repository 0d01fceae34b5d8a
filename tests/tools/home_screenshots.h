// Extra states of the Classroom and Home pages for the screenshot tool.
#pragma once

namespace penrova::ui {

/// Registers the Classroom page's three views over a seeded class
/// ("behavior", "attendance", "messages") and Home with its records and the
/// weather from a local fake service ("weather"), without network
/// ("offline"), and scrolled to a full day of the timetable ("timetable").
void register_home_screenshot_states();

}  // namespace penrova::ui
