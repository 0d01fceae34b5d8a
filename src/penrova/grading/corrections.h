// Cleaning the writing corrections a grading reply carries.
#pragma once

#include <string>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// The entries of `corrections` worth showing: objects whose trimmed `error`
/// and `correction` are both non-empty and whose error text occurs verbatim in
/// `transcription` (the report strikes it through where it occurs). Each kept
/// entry holds exactly {"error", "correction"}. Not a list gives an empty list.
Json clean_corrections(const Json& corrections, const std::string& transcription);

}  // namespace penrova
