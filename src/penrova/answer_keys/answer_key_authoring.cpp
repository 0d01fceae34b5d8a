/*
 * Turns a document's text into a prompt, sends it to the model and reads the JSON reply into an
 * AnswerKeyDraft, either importing an existing key or answering a blank test. The two entry points
 * at the end pass a lambda to with_plain_retry, which runs it with `plain` false and, if the
 * budget ran out, once more with `plain` true. That flag picks the template, the budget and the
 * fields read, so one attempt has to use the same value throughout. The two readers share the walk
 * over the entries and differ in which they drop and how they flag review.
 */
#include "penrova/answer_keys/answer_key_authoring.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/rubrics/rubric_authoring.h"
#include "penrova/storage/question_types.h"

namespace penrova {
namespace {

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& items) {
  std::vector<std::string> parts(items.begin(), items.end());
  return text::join(parts, ", ");
}

// The type list comes from the same QUESTION_TYPES array that set_kind checks replies against, so
// the names given to the template and the names accepted back stay in step.
std::string filled(const char* tmpl, const std::string& document_text) {
  const std::string types = joined(QUESTION_TYPES);
  const std::string strategies = joined(MATCH_STRATEGIES);
  return prompts::fill_template(tmpl, {{"{type_list}", types},
                                       {"{strategy_list}", strategies},
                                       {"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
                                       {"{document_text}", document_text}});
}

std::string trimmed_member(const Json& entry, const char* key) { return text::trim(reply_text_member(entry, key)); }

// Returns a reference, so the reply has to outlive the loop over it. An empty array passes here;
// the readers reject it later, when their draft ends up with no questions.
const Json& questions_list(const Json& reply) {
  const Json& list = json_member(reply, "questions");
  if (!list.is_array()) throw GradingError("The model's response didn't include a questions list.");
  return list;
}

/// Calls `take` with each object entry of the reply's questions and its
/// position among all entries, counted from 1.
template <class F>
void for_each_question(const Json& reply, F&& take) {
  std::size_t position = 0;
  for (const Json& entry : questions_list(reply)) {
    // Counted before the object check, so a skipped entry still uses up its place: if the second
    // of three entries is a bare string, the third is still passed on as position 3.
    ++position;
    if (entry.is_object()) take(entry, position);
  }
}

/// Number (the entry's position when it has none), section, answer and
/// points, in the order the key stores them.
Question basic_question(const Json& entry, std::size_t position, bool plain) {
  Question question;
  std::string number = trimmed_member(entry, "number");
  question.set_number(number.empty() ? std::to_string(position) : number);
  // The plain form asks for number, answer and points only, so a section is ignored there even if
  // the model sends one.
  question.set_section(plain ? std::string() : trimmed_member(entry, "section"));
  question.set_answer(trimmed_member(entry, "answer"));
  const Json& points = json_member(entry, "max_points");
  // Missing or non-numeric points fall back to the default. No range is checked here.
  question.set_max_points(json_is_numeric(points) ? json_to_double(points) : DEFAULT_QUESTION_POINTS);
  return question;
}

/// The model's type and strategy when they are ones the grader knows, else the defaults.
void set_kind(Question& question, const Json& entry, bool plain) {
  const std::string type = plain ? std::string() : trimmed_member(entry, "question_type");
  // The comparison is exact after trimming, so a known type written in another letter case counts
  // as unknown and gets the default.
  const bool known = std::find(QUESTION_TYPES.begin(), QUESTION_TYPES.end(), type) != QUESTION_TYPES.end();
  question.set_type(known ? std::string_view(type) : DEFAULT_QUESTION_TYPE);
  question.set_match_strategy(plain ? MatchStrategy::idea
                                    : match_strategy_from_text(trimmed_member(entry, "match_strategy")));
}

using Attempt = std::function<AnswerKeyDraft(bool plain)>;

/// The full attempt, and once more in plain form when the model spent the
/// whole budget; a failed retry reports the first failure, which says why.
AnswerKeyDraft with_plain_retry(const std::string& api_key, const Attempt& attempt) {
  // Checked before the first attempt, so without a key no prompt is built and no request is sent.
  if (api_key.empty()) throw PermanentGradingError(missing_key_text());
  std::exception_ptr first;
  try {
    return attempt(false);
  } catch (const GradingError& error) {
    // Only an exhausted budget earns a second attempt, since a shorter reply can cure that; other
    // errors go straight to the caller.
    if (!budget_exhausted(error)) throw;
    first = std::current_exception();
  }
  // Whatever the retry throws is dropped, even if it isn't a GradingError. Rethrowing the stored
  // pointer keeps the first error's own type, so callers can still catch it as a GradingError.
  try {
    return attempt(true);
  } catch (...) {
    std::rethrow_exception(first);
  }
}

Json ask(const std::string& prompt, const std::string& api_key, const std::string& model, int budget) {
  return parse_import_json(call_model(text_messages(prompt), api_key, model, budget));
}

}  // namespace

AnswerKeyDraft read_imported_answer_key(const Json& reply, bool plain) {
  AnswerKeyDraft draft;
  for_each_question(reply, [&](const Json& entry, std::size_t position) {
    Question question = basic_question(entry, position, plain);
    // An imported key must supply its answers, so an entry without one is dropped, whereas the
    // generation reader keeps it. The dropped entry still counts as a position, so later
    // unnumbered questions keep their place in the document.
    if (question.answer().empty()) return;
    set_kind(question, entry, plain);
    question.set_needs_review(plain || json_bool_member(entry, "needs_review"));
    // One flagged question flags the whole draft, and the reply's own flag is added after the
    // loop. The question has to be read here, before the move below empties it.
    draft.needs_review = draft.needs_review || question.needs_review();
    draft.questions.push_back(std::move(question));
  });
  if (draft.questions.empty()) throw GradingError("The model didn't find any usable questions in that document.");
  draft.name = trimmed_member(reply, "name");
  if (draft.name.empty()) draft.name = "Imported Answer Key";
  draft.needs_review = draft.needs_review || json_bool_member(reply, "needs_review");
  return draft;
}

AnswerKeyDraft read_generated_answer_key(const Json& reply, bool plain) {
  AnswerKeyDraft draft;
  for_each_question(reply, [&](const Json& entry, std::size_t position) {
    Question question = basic_question(entry, position, plain);
    set_kind(question, entry, plain);
    // Only "high", in any letter case, together with an answer leaves a question unflagged. "High"
    // with "B" passes; "medium", a missing confidence, or "high" with a blank answer is flagged.
    const bool confident = text::lower(trimmed_member(entry, "confidence")) == "high" && !question.answer().empty();
    question.set_needs_review(plain || !confident);
    question.set_answer_text(plain ? std::string() : trimmed_member(entry, "answer_text"));
    question.set_work_shown(plain ? std::string() : trimmed_member(entry, "work_shown"));
    draft.questions.push_back(std::move(question));
  });
  // Entries with blank answers were kept, so this is reached only when the list held no objects at
  // all.
  if (draft.questions.empty())
    throw GradingError(
        "The model didn't produce any answers for that test. If the file is a scan or photo, check that the "
        "questions are legible.");
  draft.name = trimmed_member(reply, "name");
  if (draft.name.empty()) draft.name = "Generated Answer Key";
  // Set whatever the single questions say: even if each came back with high confidence, the key as
  // a whole still needs review.
  draft.needs_review = true;
  draft.generated = true;
  return draft;
}

std::string answer_key_import_prompt(const std::string& document_text, bool plain) {
  return filled(plain ? prompts::ANSWER_KEY_IMPORT_PLAIN_TEMPLATE : prompts::ANSWER_KEY_IMPORT_TEMPLATE, document_text);
}

std::string answer_key_generation_prompt(const std::string& document_text, bool plain) {
  return filled(plain ? prompts::ANSWER_KEY_GENERATION_PLAIN_TEMPLATE : prompts::ANSWER_KEY_GENERATION_TEMPLATE,
                document_text);
}

AnswerKeyDraft parse_answer_key_with_ai(const std::string& document_text, const std::string& api_key,
                                        const std::string& model) {
  // Asking and reading both happen inside the attempt, so a budget failure in either step can
  // trigger the retry, and a plain reply is read by the plain rules.
  return with_plain_retry(api_key, [&](bool plain) {
    return read_imported_answer_key(ask(answer_key_import_prompt(document_text, plain), api_key, model,
                                        plain ? ANSWER_KEY_IMPORT_PLAIN_BUDGET : ANSWER_KEY_IMPORT_BUDGET),
                                    plain);
  });
}

AnswerKeyDraft generate_answer_key(const std::string& document_text, const std::string& api_key,
                                   const std::string& model) {
  return with_plain_retry(api_key, [&](bool plain) {
    return read_generated_answer_key(ask(answer_key_generation_prompt(document_text, plain), api_key, model,
                                         plain ? ANSWER_KEY_GENERATION_PLAIN_BUDGET : ANSWER_KEY_GENERATION_BUDGET),
                                     plain);
  });
}

}  // namespace penrova
