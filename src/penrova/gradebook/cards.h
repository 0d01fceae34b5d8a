// What the grade-level and class lists show, read from the stores in one go
// so the page can gather it on a background job.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace penrova::gradebook {

struct RecordCard {
  std::string id;
  std::string name;
  std::string count;  // "2 classes", "1 student"
  std::size_t n = 0;
};

/// Files orphan classes under "General" first, then one card per grade level in
/// the store's order with its number of classes.
std::vector<RecordCard> grade_level_cards();
/// One card per readable class of the grade level, in the store's order.
std::vector<RecordCard> class_cards(const std::string& grade_level_id);

}  // namespace penrova::gradebook
