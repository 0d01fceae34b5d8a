// The standalone fake service's own judgement: answers of the right shape for
// every kind of request the application makes, built from what the prompt
// itself lists, so a real run through the "custom" provider works end to end.
#include <cmath>
#include <regex>

#include "fake_ai_service.h"

namespace penrova::testing {

namespace {

bool has(const std::string& s, const char* needle) { return s.find(needle) != std::string::npos; }

// Halves round away from zero, so 0.125 becomes 12.5, then 13, and comes back as 0.13.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The text between the first pair of triple quotes (the transcription in grading prompts).
std::string quoted_block(const std::string& prompt) {
  // The opening mark is four characters, three quotes and a newline, hence the + 4 below. For a
  // block holding "Hi all" at the start of the prompt, open is 0 and close is 10, so substr(4, 6)
  // returns just the text. A missing mark at either end gives an empty string.
  const auto open = prompt.find("\"\"\"\n");
  if (open == std::string::npos) return {};
  const auto close = prompt.find("\n\"\"\"", open + 4);
  return close == std::string::npos ? std::string() : prompt.substr(open + 4, close - open - 4);
}

// A short word of the transcription for a correction that is sure to be found there.
std::string some_word(const std::string& transcription) {
  // The leftmost run of four or more ASCII letters wins: "We ate ice cream" gives "cream". Text
  // without such a run gives an empty string, which the caller must check for.
  static const std::regex word(R"([A-Za-z]{4,})");
  std::smatch m;
  if (std::regex_search(transcription, m, word)) return m.str();
  return {};
}

// Scans the prompt line by line for items that carry a maximum, then scores each one under the
// name found there, so the reply matches the rubric or answer key it was asked about.
std::string grading_reply(const std::string& prompt) {
  struct Line {
    std::string name;
    double max;
  };
  std::vector<Line> lines;
  // Matches a line such as - "Content" (max 10 points), capturing Content and 10.
  static const std::regex criterion(R"(^- \"(.+)\" \(max ([0-9.]+) points\))");
  // Matches a line such as - Question 3 [short_answer] (2 pts), which is scored as "Question 3"
  // out of 2. The points must end the line.
  static const std::regex question(R"(^- Question (.+?) \[.*\(([0-9.]+) pts\)\s*$)");
  std::size_t start = 0;
  while (start < prompt.size()) {
    std::size_t end = prompt.find('\n', start);
    if (end == std::string::npos) end = prompt.size();
    const std::string line = prompt.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, m, criterion)) {
      lines.push_back({m[1].str(), std::stod(m[2].str())});
    } else if (std::regex_search(line, m, question)) {
      lines.push_back({"Question " + m[1].str(), std::stod(m[2].str())});
    }
    // On the last line end equals prompt.size(), so start moves past it and the loop ends.
    start = end + 1;
  }
  // A prompt with no recognisable items still gets one score, so criteria_scores is not empty.
  if (lines.empty()) lines.push_back({"Overall", 10.0});

  Json scores = Json::array();
  // Three items of 10 points earn 10, 10 and 5, which makes the totals 25 out of 30.
  double awarded = 0, possible = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Most marks given, one in three items short of full credit, so reports have something to show.
    const double points = i % 3 == 2 ? round2(lines[i].max * 0.5) : lines[i].max;
    awarded += points;
    possible += lines[i].max;
    scores.push_back({{"name", lines[i].name},
                      {"points_awarded", points},
                      {"max_points", lines[i].max},
                      {"feedback", points < lines[i].max ? "Partly there; check the details." : "Well done."}});
  }
  Json reply = {{"criteria_scores", scores},
                {"total_awarded", round2(awarded)},
                {"total_possible", round2(possible)},
                {"overall_feedback", "A solid piece of work. Keep practising the points marked above."},
                {"flags", ""}};
  // Corrections are added only when the prompt's own JSON layout asks for them.
  if (has(prompt, "\"corrections\": [")) {
    Json corrections = Json::array();
    const std::string word = some_word(quoted_block(prompt));
    if (!word.empty()) corrections.push_back({{"error", word}, {"correction", word}});
    // Set even when no word was found, so the requested key is present as an empty array.
    reply["corrections"] = corrections;
  }
  return reply.dump(2);
}

// The same three questions whatever the prompt says. The index varies them: 1 is multiple choice
// matched exactly, 2 a short answer matched by idea, 3 a short answer matched exactly.
std::string answer_key_reply() {
  Json questions = Json::array();
  const char* answers[] = {"B", "photosynthesis", "42"};
  for (int i = 0; i < 3; ++i)
    questions.push_back({{"number", std::to_string(i + 1)},
                         {"section", ""},
                         {"answer", answers[i]},
                         {"answer_text", ""},
                         {"work_shown", nullptr},
                         {"max_points", 1.0},
                         {"question_type", i == 0 ? "multiple_choice" : "short_answer"},
                         {"match_strategy", i == 1 ? "idea" : "exact"},
                         {"needs_review", false},
                         {"confidence", "high"}});
  return Json{{"name", "Fake answer key"}, {"questions", questions}, {"needs_review", false}}.dump(2);
}

std::string criteria_reply(const std::string& prompt) {
  Json criteria = Json::array();
  const char* names[] = {"Ideas and content", "Organisation", "Vocabulary",
                         "Grammar accuracy",  "Spelling",     "Task completion"};
  for (const char* name : names)
    criteria.push_back(
        {{"name", name}, {"description", std::string("Full credit: strong ") + name + "."}, {"max_points", 10}});
  Json reply = {{"name", "Fake rubric"}, {"criteria", criteria}};
  // This field goes in only if the prompt names it.
  if (has(prompt, "\"needs_review\"")) reply["needs_review"] = false;
  return reply.dump(2);
}

}  // namespace

// The first matching marker decides, so the order matters: the image test comes last because a
// grading or answer-key request may carry images too, and would otherwise get a transcription
// back.
std::string plausible_answer(const RecordedRequest& request) {
  const std::string prompt = request.prompt();
  if (has(prompt, "Look at the top of this student worksheet")) return "NAME: Test Student\nCLASS: 10A\nHEADER: yes";
  if (has(prompt, "\"criteria_scores\"")) return grading_reply(prompt);
  if (has(prompt, "\"questions\": [")) return answer_key_reply();
  if (has(prompt, "\"criteria\": [")) return criteria_reply(prompt);
  if (has(prompt, "Transcribe") || !request.image_urls().empty())
    return "My Summer Holiday\n\nIn the summer I went to the beach with my family. We swimmed in the sea and "
           "ate ice cream every day.\nI hope to recieve a letter from my friend soon.";
  return "OK";
}

}  // namespace penrova::testing
