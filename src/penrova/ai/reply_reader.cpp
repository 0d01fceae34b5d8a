#include "penrova/ai/reply_reader.h"

#include <string>
#include <string_view>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

constexpr std::size_t RAW_REPLY_QUOTE_LIMIT = 1000;
constexpr std::string_view FENCE = "```";

std::string raw_quote(const std::string& reply) {
  return text::make_valid_utf8(text::left(reply, RAW_REPLY_QUOTE_LIMIT));
}

}  // namespace

std::string reply_text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Only one surrounding fence is taken off: a model asked for bare JSON that
// still wraps it in a code block is common, prose around the object is not,
// and guessing where an object starts inside prose would grade the wrong text.
std::string strip_reply_fence(const std::string& reply) {
  std::string body = text::trim(reply);
  if (text::starts_with(body, FENCE)) {
    body.erase(0, FENCE.size());
    if (text::starts_with(body, "json")) body.erase(0, 4);
    body = text::trim(body);
  }
  if (text::ends_with(body, FENCE)) {
    body.erase(body.size() - FENCE.size());
    body = text::trim(body);
  }
  return body;
}

std::string reply_transcription(const Json& reply) { return text::trim(reply_text_member(reply, "transcription")); }

Json read_grading_reply(const std::string& reply) {
  const std::string body = strip_reply_fence(reply);
  Json parsed;
  try {
    parsed = parse_json(body);
  } catch (const JsonSyntaxError& error) {
    throw GradingError("Couldn't parse the model's response as JSON (" + error.reason() + "). Raw response:\n\n" +
                       raw_quote(reply));
  }
  if (!parsed.is_object()) {
    throw GradingError("The model's response was JSON but not an object with scores. Raw response:\n\n" +
                       raw_quote(reply));
  }
  static const char* const required[] = {"total_awarded", "total_possible", "criteria_scores", "overall_feedback"};
  std::vector<std::string> missing;
  for (const char* name : required) {
    if (!parsed.contains(name)) missing.emplace_back(name);
  }
  if (!missing.empty()) throw GradingError("Model response was missing fields: " + text::join(missing, ", "));
  return parsed;
}

}  // namespace penrova
