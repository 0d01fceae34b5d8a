/*
 * Builds the cards for the grade-level and class lists by joining store summaries on the grade
 * level id and turning each count into display text.
 */
#include "penrova/gradebook/cards.h"

#include <algorithm>

#include "penrova/gradebook/page_texts.h"
#include "penrova/storage/stores.h"

namespace penrova::gradebook {

std::vector<RecordCard> grade_level_cards() {
  // Must run before the classes are listed, or newly filed orphans would be missing from the
  // counts.
  migrate_orphan_classes_to_default_grade_level();
  const std::vector<ClassSummary> classes = list_classes();
  std::vector<RecordCard> cards;
  for (const RecordSummary& level : list_grade_levels()) {
    const auto n = static_cast<std::size_t>(std::count_if(
        classes.begin(), classes.end(), [&](const ClassSummary& c) { return c.grade_level_id == level.id; }));
    cards.push_back({level.id, level.name, class_count_text(n), n});
  }
  return cards;
}

std::vector<RecordCard> class_cards(const std::string& grade_level_id) {
  std::vector<RecordCard> cards;
  for (const ClassSummary& summary : list_classes()) {
    if (summary.grade_level_id != grade_level_id) continue;
    // The summary gives the id and grade level, but the roster size needs the full record, so each
    // matching class is loaded.
    try {
      const ClassRecord record = load_class(summary.id);
      const std::size_t n = record.students().size();
      cards.push_back({summary.id, record.name(), student_count_text(n), n});
    } catch (const StoreError&) {
      // A class that cannot be read is left out of the list.
    }
  }
  return cards;
}

}  // namespace penrova::gradebook
