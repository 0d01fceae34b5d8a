/*
 * Turns one paper, as page images or as text, into a GradingResult. grade_images is the way in: it
 * rejects unusable requests, then picks a path. A non-blank transcription goes straight to text
 * grading. Page images with a rubric first try a single vision call that reads and marks together;
 * if that throws, or if an answer key is used, the pages are transcribed one by one and the joined
 * text is graded. Nothing is shared between calls, since all input travels in GradeImagesArgs.
 */
#include "penrova/grading/grading.h"

#include <string>
#include <vector>

#include "penrova/ai/prompts.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/answer_key_grading.h"
#include "penrova/grading/corrections.h"
#include "penrova/grading/grading_steps.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/grading/rubric_points.h"
#include "penrova/grading/transcription.h"

namespace penrova {
namespace {

// A record copied from a queue item may be a null document: that is no target.
template <class Record>
bool given(const std::optional<Record>& record) {
  return record.has_value() && !record->document().is_null();
}

std::string pages_line(std::size_t n) {
  const std::string count = std::to_string(n);
  if (n == 1) return "1 page of ONE student's paper is attached, in order.";
  return count + " pages of ONE student's paper are attached, in order \u2014 page 1 first, then page " + count + ".";
}

// With per-page scoring the criteria are expanded first, so the prompt lists what the expansion
// yields and not the rubric's own rows. Otherwise a criterion becomes one line, such as: -
// "Clarity" (max 5 points): followed by its description.
std::string direct_criteria_block(const Rubric& rubric) {
  if (rubric.per_page_scoring()) return per_page_criteria_block(expand_per_page_criteria(rubric));
  std::vector<std::string> lines;
  for (const Criterion& criterion : rubric.criteria()) {
    lines.push_back("- \"" + criterion.name() + "\" (max " + format_short(criterion.max_points()) +
                    " points): " + criterion.description());
  }
  return text::join(lines, "\n");
}

// A page's failure on a multi-page paper names the page, and keeps its kind:
// a rejected key stays permanent, so the queue doesn't retry it in vain.
[[noreturn]] void raise_page_failure(const GradingError& error, std::size_t page, std::size_t pages) {
  const std::string message =
      "Page " + std::to_string(page) + " of " + std::to_string(pages) + ": " + std::string(error.what());
  // The message has to change, so a plain rethrow won't do and a new exception is built. Its kind
  // comes from the dynamic type, because the parameter is only a GradingError reference; an error
  // of neither kind becomes a plain GradingError.
  if (dynamic_cast<const PermanentGradingError*>(&error) != nullptr) throw PermanentGradingError(message);
  if (dynamic_cast<const TransientGradingError*>(&error) != nullptr) throw TransientGradingError(message);
  throw GradingError(message);
}

std::string transcribe_pages(const GradeImagesArgs& args) {
  const std::size_t n = args.image_paths.size();
  // A single page gets no "--- Page 1 ---" label, and its failure passes through without a page
  // prefix.
  if (n == 1) return transcribe_image(args.image_paths.front(), args.api_key, args.model, args.handwritten_only);
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < n; ++i) {
    try {
      pages.push_back("--- Page " + std::to_string(i + 1) + " ---\n" +
                      transcribe_image(args.image_paths[i], args.api_key, args.model, args.handwritten_only));
    } catch (const GradingError& error) {
      // The first failing page ends the whole paper, so later pages aren't read and no partial
      // text is graded. With i = 1 and n = 3 the message starts "Page 2 of 3: ".
      raise_page_failure(error, i + 1, n);
    }
  }
  return text::join(pages, "\n\n");
}

GradingResult grade_text(const std::string& transcription, const GradeImagesArgs& args) {
  // grade_images has already made sure that exactly one of key and rubric is given, so the rubric
  // can be dereferenced below when there is no key.
  if (given(args.answer_key)) {
    return grade_against_answer_key(transcription, *args.answer_key, args.api_key, args.model, args.student_name,
                                    args.corrections);
  }
  return grade_transcription(transcription, *args.rubric, args.api_key, args.model, args.student_name,
                             args.corrections);
}

}  // namespace

// Parts that don't apply are filled with an empty string, so their placeholders still have a
// value. The corrections ask and the corrections member of the reply format hang on the same flag
// and must be switched together.
std::string direct_grading_prompt(const Rubric& rubric, std::size_t page_count, const std::string& student_name,
                                  bool handwritten_only, bool corrections) {
  const bool per_page = rubric.per_page_scoring();
  const std::string who = student_name.empty() ? std::string() : "This paper belongs to " + student_name + ".\n";
  return prompts::fill_template(
             prompts::DIRECT_GRADING_TEMPLATE,
             {{"{pages_line}", pages_line(page_count)},
              {"{who}", who},
              {"{scope}", handwritten_only ? prompts::DIRECT_HANDWRITTEN_SCOPE : prompts::DIRECT_ALL_SCOPE},
              {"{page_label_line}", page_count > 1 ? prompts::DIRECT_PAGE_LABEL_LINE : ""},
              {"{criteria_block}", direct_criteria_block(rubric)},
              {"{total}", format_short(json_to_double(rubric_total_points(rubric)))},
              {"{scored_from}", per_page ? prompts::DIRECT_SCORED_PER_PAGE : prompts::DIRECT_SCORED_WHOLE},
              {"{corrections_ask}", corrections ? prompts::DIRECT_CORRECTIONS_ASK : ""},
              {"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
              {"{corrections_member}", corrections ? prompts::DIRECT_CORRECTIONS_MEMBER : ""}}) +
         "\n";
}

GradingResult grade_pages_directly(const std::vector<std::filesystem::path>& image_paths, const Rubric& rubric,
                                   const std::string& api_key, const std::string& model,
                                   const std::string& student_name, bool handwritten_only, bool corrections) {
  std::vector<std::string> data_urls;
  data_urls.reserve(image_paths.size());
  for (const auto& path : image_paths) data_urls.push_back(image_to_data_url(path));
  const std::string prompt =
      direct_grading_prompt(rubric, image_paths.size(), student_name, handwritten_only, corrections);
  Json reply = read_grading_reply(call_model(image_messages(data_urls, prompt), api_key, model, DIRECT_GRADING_BUDGET));
  // Read the transcription before the next line moves the reply into the result; after that move
  // the reply no longer holds its members.
  const std::string transcription = reply_transcription(reply);
  GradingResult result(std::move(reply));
  if (corrections) keep_shown_corrections(result, transcription);
  // This can throw when the scores aren't numbers. Under grade_images that counts as a failed
  // vision call and leads to the two-step path.
  apply_grade_floor(result, rubric.min_grade_pct());
  return result;
}

GradingResult grade_images(const GradeImagesArgs& args) {
  // Presence is settled through given() before any record is dereferenced, so a null document
  // counts as absent in the checks below as well.
  const bool has_rubric = given(args.rubric);
  const bool has_key = given(args.answer_key);
  if (!has_rubric && !has_key) throw PermanentGradingError("No rubric or answer key selected.");
  if (has_rubric && has_key) {
    throw PermanentGradingError("Both a rubric and an answer key were given \u2014 pick one grading mode.");
  }
  if (has_rubric && args.rubric->criteria().empty()) {
    throw PermanentGradingError("This rubric has no criteria yet. Add at least one in the Rubric Editor.");
  }
  if (has_key && args.answer_key->questions().empty()) {
    throw PermanentGradingError("This answer key has no questions yet. Add at least one in the Answer Keys tab.");
  }
  // Tested ahead of the transcription branch, since grading a ready text calls the model too.
  if (args.api_key.empty()) throw PermanentGradingError(missing_key_text());

  // A transcription of nothing but white space counts as none and the images are used. Trimming
  // serves this test alone: the text is graded and stored as it was given.
  if (args.transcription && !text::trim(*args.transcription).empty()) {
    GradingResult result = grade_text(*args.transcription, args);
    result.set_transcription(*args.transcription);
    return result;
  }
  // Pages are required only from here on, so a paper with a transcription may come without images.
  if (args.image_paths.empty()) throw PermanentGradingError("No pages to grade.");

  if (has_rubric) {
    // One vision call is cheaper and reads the pages in context; whatever goes
    // wrong with it, the two-step path below is the dependable fallback and
    // reports its own failures.
    try {
      return grade_pages_directly(args.image_paths, *args.rubric, args.api_key, args.model, args.student_name,
                                  args.handwritten_only, args.corrections);
    } catch (...) {
    }
  }
  const std::string transcription = transcribe_pages(args);
  GradingResult result = grade_text(transcription, args);
  // Text grading returns a result without this member, so it is added here. On a multi-page paper
  // the stored text includes the "--- Page 2 ---" labels the model was shown.
  result.set_transcription(transcription);
  return result;
}

}  // namespace penrova
