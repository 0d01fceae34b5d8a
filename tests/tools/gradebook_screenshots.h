// The Gradebook page's screenshot states: the grade levels, one level's
// classes and a class of 30 students with its grid, its category breakdown,
// one student's summary and the class-settings overlay.
#pragma once

namespace penrova::ui {

void register_gradebook_screenshot_states();

}  // namespace penrova::ui
