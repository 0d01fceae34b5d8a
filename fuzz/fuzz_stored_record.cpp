// Stored records are outside input too: a file another program wrote, or a
// damaged one. Reading must refuse or take anything without crashing (deep
// nesting included), and what is read must save and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/rubric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  penrova::Json doc;
  try {
    doc = penrova::parse_json(text);
  } catch (const penrova::JsonReadError&) {
    return 0;  // damaged: the stores skip or refuse it
  }
  const std::string saved = penrova::to_json_text(doc);
  // Indentation stops growing 20 levels down, so one byte read saves as at
  // most a line break, 40 spaces and itself: saving never amplifies nesting.
  if (saved.size() > 48 * size + 4096) std::abort();
  if (penrova::parse_json(saved) != doc) std::abort();
  if (doc.is_object()) {
    const penrova::Rubric rubric(doc);
    (void)rubric.name();
    (void)rubric.criteria();
    (void)rubric.total_points_override();
    const penrova::HistoryEntry entry(doc);
    (void)entry.result();
    (void)entry.timestamp();
  }
  return 0;
}
