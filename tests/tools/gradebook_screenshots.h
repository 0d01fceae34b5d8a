// The Gradebook page's screenshot states: the grade levels, one level's
// classes and a class of 30 students with its grid.
#pragma once

namespace penrova::ui {

void register_gradebook_screenshot_states();

}  // namespace penrova::ui
