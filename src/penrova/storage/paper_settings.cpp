/*
 * Names a target after its rubric if present, otherwise its answer key.
 */
#include "penrova/storage/paper_settings.h"

namespace penrova {

std::string GradingTarget::name() const {
  if (rubric) return rubric->name();
  if (answer_key) return answer_key->name();
  return {};
}

}  // namespace penrova
