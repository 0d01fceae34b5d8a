// The five built-in ESL criteria sets the rubric editor can start from.
#pragma once

#include <string>
#include <vector>

#include "penrova/rubrics/rubric_draft.h"

namespace penrova {

struct EslTemplate {
  std::string name;
  std::vector<DraftCriterion> criteria;  // every one on any page
};

/// The sets in menu order.
const std::vector<EslTemplate>& esl_templates();

/// The set called `name`, or nullptr.
const EslTemplate* find_esl_template(const std::string& name);

}  // namespace penrova
