// Two model calls that help a teacher write a rubric: suggesting criteria the
// rubric does not measure yet, and structuring a rubric document's text. Both
// read the reply with the import reader, which answer-key imports share.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/rubrics/rubric_draft.h"

namespace penrova {

inline constexpr int SUGGESTION_BUDGET = 16000;
inline constexpr int SUGGESTION_COUNT = 6;
inline constexpr int SUGGESTION_RETRY_COUNT = 3;
inline constexpr double SUGGESTION_DEFAULT_POINTS = 10.0;
inline constexpr int RUBRIC_IMPORT_BUDGET = 6000;

/// Reads an import reply: trims it, drops one surrounding ``` fence (the
/// opening one optionally labelled "json") and parses the rest as whatever
/// JSON value it is. Raises GradingError.
Json parse_import_json(const std::string& reply);

/// The suggestion prompt for one attempt asking for `count` criteria.
std::string suggestion_prompt(const RubricDraft& rubric, const std::vector<std::string>& avoid, int count);

/// Criteria the rubric does not measure yet, none named like a criterion of
/// the rubric or an `avoid` name (in any letter case); possibly empty. An
/// attempt that runs out of budget is retried once asking for 3. Raises the
/// GradingError kinds.
std::vector<DraftCriterion> suggest_rubric_criteria(const RubricDraft& rubric, const std::string& api_key,
                                                    const std::string& model, const std::vector<std::string>& avoid,
                                                    int count = SUGGESTION_COUNT);

/// A rubric structured by the model from a document's text (tables as cells
/// joined by " | "). Raises PermanentGradingError without a key, GradingError
/// when the reply holds no usable criteria.
RubricDraft parse_rubric_with_ai(const std::string& document_text, const std::string& api_key,
                                 const std::string& model);

}  // namespace penrova
