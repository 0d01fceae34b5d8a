// Reading the JSON object a grading call asks the model for.
#pragma once

#include <string>

#include "penrova/foundation/json_io.h"

namespace penrova {

/// The reply trimmed, with one surrounding ``` fence (the opening one
/// optionally labelled lower-case "json") removed.
std::string strip_reply_fence(const std::string& reply);

/// A member of a reply object read as text: absent or null is empty, text as
/// it is, anything else (a number, a list) in its JSON form.
std::string reply_text_member(const Json& object, const char* key);

/// The transcription a grading reply carries, read as reply_text_member and
/// trimmed ("" when it sent none).
std::string reply_transcription(const Json& reply);

/// Reads a grading reply: trims it, drops one surrounding ``` fence (the
/// opening one optionally labelled lower-case "json"), parses the rest as a
/// JSON object and checks that total_awarded, total_possible, criteria_scores
/// and overall_feedback are present. Text around the object makes it
/// unreadable. Raises GradingError with the teacher's message.
Json read_grading_reply(const std::string& reply);

}  // namespace penrova
