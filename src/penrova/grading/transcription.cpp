/*
 * Sends a page image with a prompt to the model and cleans up the reply. Transcription returns the
 * trimmed text, while identity detection parses labelled lines into a small JSON object with a
 * name, a class hint and a header flag. Both go through the same call helper, which allows one
 * retry with a larger budget, and differ only in prompt and budgets. The name-only entry point is
 * the identity call with the other fields dropped.
 */
#include "penrova/grading/transcription.h"

#include <optional>
#include <string>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

// One image-then-prompt call, once more at a larger budget only when the
// model spent the whole first budget thinking; that second result or failure
// is final.
std::string call_with_budget_retry(const std::filesystem::path& image_path, const std::string& prompt,
                                   const std::string& api_key, const std::string& model, int budget, int retry_budget) {
  // The messages are built once, so both attempts send the same image and prompt and only the
  // token limit changes. Failures other than an exhausted budget are rethrown without a second
  // call.
  const Json messages = image_messages({image_to_data_url(image_path)}, prompt);
  const auto attempt = [&](int max_tokens) { return call_model(messages, api_key, model, max_tokens); };
  try {
    return attempt(budget);
  } catch (const GradingError& error) {
    if (!budget_exhausted(error)) throw;
  }
  return attempt(retry_budget);
}

// Removes whole runs of quotes, not just one pair. For text made only of quotes, begin reaches end
// and the result is empty.
std::string strip_quotes(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && s[begin] == '"') ++begin;
  while (end > begin && s[end - 1] == '"') --end;
  return std::string(s.substr(begin, end - begin));
}

// Trim, drop double quotes at either end, trim again.
std::string clean_field(std::string_view s) { return text::trim(strip_quotes(text::trim(s))); }

// The whole value must equal the sentinel, ignoring case; a longer text that merely contains it is
// kept.
std::string empty_if_none(const std::string& value) {
  return text::lower(value) == text::lower(NO_NAME_SENTINEL) ? std::string() : value;
}

}  // namespace

std::string transcription_prompt(bool handwritten_only) {
  const char* scope = handwritten_only ? prompts::TRANSCRIBE_HANDWRITTEN_SCOPE : prompts::TRANSCRIBE_ALL_SCOPE;
  return prompts::fill_template(prompts::TRANSCRIPTION_TEMPLATE,
                                {{"{scope}", scope}, {"{dont_overthink_hint}", DONT_OVERTHINK_HINT}});
}

std::string identity_prompt() {
  return prompts::fill_template(prompts::IDENTITY_TEMPLATE, {{"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
                                                             {"{no_name_sentinel}", NO_NAME_SENTINEL}});
}

std::string transcribe_image(const std::filesystem::path& image_path, const std::string& api_key,
                             const std::string& model, bool handwritten_only) {
  return text::trim(call_with_budget_retry(image_path, transcription_prompt(handwritten_only), api_key, model,
                                           TRANSCRIBE_BUDGET, TRANSCRIBE_RETRY_BUDGET));
}

Json parse_identity_reply(const std::string& reply) {
  std::optional<std::string> name;
  std::optional<std::string> class_hint;
  std::optional<std::string> header;
  std::vector<std::string> unlabelled;
  // The offsets are the label lengths: 5 for "name:", 6 for "class:", 7 for "header:". Values are
  // cut from the original line, not the folded one, so a name keeps its capitals.
  const auto label_value = [](const std::string& line) { return clean_field(text::substr(line, 5)); };
  const auto header_value = [](const std::string& line) { return text::lower(clean_field(text::substr(line, 7))); };

  for (const std::string& raw :
       text::split(text::replace_all(text::replace_all(reply, "\r\n", "\n"), "\r", "\n"), "\n")) {
    const std::string line = clean_field(raw);
    if (line.empty()) continue;
    const std::string folded = text::lower(line);
    // A repeated label overwrites the earlier value, so the last one counts.
    if (text::starts_with(folded, "name:")) {
      name = label_value(line);
    } else if (text::starts_with(folded, "class:")) {
      class_hint = clean_field(text::substr(line, 6));
    } else if (text::starts_with(folded, "header:")) {
      header = header_value(line);
    } else {
      unlabelled.push_back(line);
    }
  }
  // A model that ignores the format usually answers with the bare name.
  if ((!name || name->empty()) && (!class_hint || class_hint->empty()) && !unlabelled.empty()) {
    // Only the first unlabelled line is taken, and the sentinel test below still applies to it, so
    // a bare sentinel reply ends up as an empty name.
    name = unlabelled.front();
  }
  const std::string final_name = empty_if_none(name.value_or(""));
  const std::string final_class = empty_if_none(class_hint.value_or(""));
  // The flag defaults to whether a name or class was found, and an explicit header answer
  // overrides it by its first letter. "Name: Anna" alone gives true; adding "Header: no" gives
  // false. Any other answer leaves the default.
  bool has_header = !final_name.empty() || !final_class.empty();
  if (header && text::starts_with(*header, "y")) has_header = true;
  if (header && text::starts_with(*header, "n")) has_header = false;
  return Json{{"name", final_name}, {"class_hint", final_class}, {"has_header", has_header}};
}

Json detect_student_identity(const std::filesystem::path& image_path, const std::string& api_key,
                             const std::string& model) {
  return parse_identity_reply(
      call_with_budget_retry(image_path, identity_prompt(), api_key, model, IDENTITY_BUDGET, IDENTITY_RETRY_BUDGET));
}

std::string detect_student_name(const std::filesystem::path& image_path, const std::string& api_key,
                                const std::string& model) {
  // The parser always sets "name" to a string, empty when none was found, so this lookup needs no
  // check.
  return detect_student_identity(image_path, api_key, model)["name"].get<std::string>();
}

}  // namespace penrova
