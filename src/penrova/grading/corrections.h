// Cleaning the writing corrections a grading reply carries.
#pragma once

#include <string>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/storage/grading_result.h"

namespace penrova {

/// The corrections worth showing: those whose trimmed error and correction
/// are both non-empty and whose error text occurs verbatim in `transcription`
/// (the report strikes it through where it occurs), each kept as trimmed text.
std::vector<WritingCorrection> clean_corrections(const std::vector<WritingCorrection>& corrections,
                                                 const std::string& transcription);

/// The same over a reply's corrections list, giving the list as stored; not a
/// list gives an empty list.
Json clean_corrections(const Json& corrections, const std::string& transcription);

/// Replaces the result's corrections with the ones worth showing.
void keep_shown_corrections(GradingResult& result, const std::string& transcription);

}  // namespace penrova
