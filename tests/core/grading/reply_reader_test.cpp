// Reading grading replies, cleaning corrections and the grade floor: the
// pieces every grading path runs its reply through.
#include <gtest/gtest.h>

#include <string>

#include "penrova/ai/model_client.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/corrections.h"
#include "penrova/grading/rubric_grading.h"

namespace penrova {
namespace {

// A complete reply with one additional member. The tests wrap or damage this text, so a refusal
// comes from what was put around it and not from the object itself.
const std::string OBJECT =
    R"({"criteria_scores": [], "total_awarded": 7, "total_possible": 10, "overall_feedback": "Good.", "extra": 1})";

TEST(ReplyReader, ReadsWellFormedAndFencedReplies) {
  // White space around the reply is ignored, and so is a code fence, with or without the "json"
  // tag. The last case has no line break after the tag, so the fence can't be removed by dropping
  // whole lines.
  const std::string readable[] = {
      OBJECT,
      "  \n" + OBJECT + "\n\n",
      "```json\n" + OBJECT + "\n```",
      "```\n" + OBJECT + "\n```",
      "  ```json" + OBJECT + "```  ",
  };
  for (const std::string& reply : readable) {
    SCOPED_TRACE(reply);
    const Json result = read_grading_reply(reply);
    EXPECT_EQ(result["total_awarded"], 7);
    EXPECT_EQ(result["overall_feedback"], "Good.");
    EXPECT_EQ(result["extra"], 1);                       // members beyond the required ones stay
    EXPECT_EQ(result.begin().key(), "criteria_scores");  // in the model's order
  }
}

// Nothing is searched for inside a reply: text before or after the object makes it unreadable, and
// the fence tag is accepted in lower case only. The empty reply has to fail in the same way as the
// others.
TEST(ReplyReader, RefusesProseCapitalLabelsAndBrokenJson) {
  const std::string unreadable[] = {
      "Here is the grade:\n" + OBJECT,
      OBJECT + "\nHope this helps!",
      "```JSON\n" + OBJECT + "\n```",
      R"({"criteria_scores": [], "total_awarded": 7,)",
      "",
  };
  for (const std::string& reply : unreadable) {
    SCOPED_TRACE(reply);
    // Handlers are tried from top to bottom, so the two specific types stand above GradingError.
    // Below it, an error derived from GradingError would be caught as a plain failure and the
    // wrong kind would go unnoticed.
    try {
      read_grading_reply(reply);
      ADD_FAILURE() << "expected a failure";
    } catch (const PermanentGradingError&) {
      ADD_FAILURE() << "an unreadable reply is worth retrying";
    } catch (const TransientGradingError&) {
      ADD_FAILURE() << "an unreadable reply is a plain failure";
    } catch (const GradingError& error) {
      // The parser's own wording sits between the brackets, so only the text on either side is
      // compared. These replies are short enough to be quoted whole.
      const std::string message = error.what();
      EXPECT_TRUE(text::starts_with(message, "Couldn't parse the model's response as JSON (")) << message;
      EXPECT_TRUE(text::ends_with(message, "). Raw response:\n\n" + reply)) << message;
    }
  }
}

TEST(ReplyReader, QuotesTheFirstThousandCharactersOfTheUntrimmedReply) {
  // The two leading spaces count towards the limit: the quote holds them and 998 of the Chinese
  // characters, 1000 characters in 2996 bytes. Trimming the reply before quoting it would give
  // 1000 Chinese characters instead.
  std::string reply = "  ";
  for (int i = 0; i < 1200; ++i) reply += "\xE6\xB1\x89";  // 汉
  try {
    read_grading_reply(reply);
    FAIL() << "expected a failure";
  } catch (const GradingError& error) {
    const std::string message = error.what();
    // 15 is the length of "Raw response:" plus its two newlines, so the quote starts at the first
    // character of the reply.
    const std::string quote = message.substr(message.find("Raw response:\n\n") + 15);
    EXPECT_EQ(quote, text::left(reply, 1000));  // cut between characters, never inside one
    EXPECT_EQ(text::length(quote), 1000u);
  }
}

TEST(ReplyReader, NamesMissingFieldsAndRefusesNonObjects) {
  try {
    read_grading_reply(R"({"criteria_scores": [], "overall_feedback": "x"})");
    FAIL() << "expected a failure";
  } catch (const GradingError& error) {
    const std::string message = error.what();
    // Either order is accepted, since the order in which missing fields are listed isn't part of
    // the contract.
    EXPECT_TRUE(message == "Model response was missing fields: total_awarded, total_possible" ||
                message == "Model response was missing fields: total_possible, total_awarded")
        << message;
  }
  // These parse as JSON but have no members to read, so they must end in a GradingError rather
  // than in an error from the Json library.
  EXPECT_THROW(read_grading_reply("[1, 2, 3]"), GradingError);
  EXPECT_THROW(read_grading_reply("42"), GradingError);
}

TEST(CorrectionsCleaner, KeepsOnlyCompleteEntriesFoundVerbatim) {
  const std::string transcription = "I recieve many letter from my freind. 我喜欢猫";
  // Both texts are trimmed before use, and the error must then occur in the transcription with the
  // same case, so "Recieve" is dropped while "recieve" stays. The last entry has the pair the
  // wrong way round: "receive" isn't in the transcription. Entries with a null, missing or empty
  // part go as well.
  const Json corrections = Json::parse(R"([
    {"error": " recieve ", "correction": " receive ", "note": "dropped member"},
    {"error": "Recieve", "correction": "Receive"},
    {"error": "many letter", "correction": ""},
    {"error": null, "correction": "x"},
    {"correction": "x"},
    "not an object",
    {"error": "freind", "correction": "friend"},
    {"error": "喜欢", "correction": "爱"},
    {"error": "receive", "correction": "recieve"}
  ])");
  const Json expected = Json::parse(R"([
    {"error": "recieve", "correction": "receive"},
    {"error": "freind", "correction": "friend"},
    {"error": "喜欢", "correction": "爱"}
  ])");
  EXPECT_EQ(clean_corrections(corrections, transcription), expected);
  // A reply without corrections, or with something other than a list, gives an empty list and no
  // error.
  EXPECT_EQ(clean_corrections(Json(), transcription), Json::array());
  EXPECT_EQ(clean_corrections(Json::object(), transcription), Json::array());
}

// The scores are Json and not double, so that a case can hold null and whole numbers.
struct FloorCase {
  double floor;
  Json awarded;
  Json possible;
  Json expected;
};

// A score becomes floor% of the possible points plus the rest of the scale times the score. With a
// floor of 60, 30 of 50 gives 30 + 0.4 * 30 = 42, and 0 gives 30, while full marks stay at 50.
// Scores above the maximum aren't capped: 12 of 10 gives 6 + 4.8 = 10.8. With 0 possible points,
// or a null score, the value is left as it is. Results are rounded to two decimals, 1.666 to 1.67.
TEST(GradeFloor, RedefinesTheWholeScaleNotJustTheBottom) {
  const FloorCase cases[] = {
      {60, 30, 50, 42.0}, {60, 0, 50, 30.0},          {60, 50, 50, 50.0}, {60, 12, 10, 10.8},
      {60, 3, 0, 3},      {60, nullptr, 50, nullptr}, {50, 2, 4, 3.0},    {33.3, 1, 3, 1.67},
  };
  for (const FloorCase& c : cases) {
    SCOPED_TRACE(c.floor);
    SCOPED_TRACE(c.awarded.dump() + " of " + c.possible.dump());
    Json result = {
        {"criteria_scores", Json::array({{{"name", "A"}, {"points_awarded", c.awarded}, {"max_points", c.possible}}})},
        {"total_awarded", c.awarded},
        {"total_possible", c.possible},
        {"overall_feedback", ""},
        {"flags", ""}};
    GradingResult graded(result);
    apply_grade_floor(graded, c.floor);
    result = graded.document();
    EXPECT_EQ(result["total_awarded"], c.expected);
    // The criterion moves by the same rule as the total; the maximum values don't move.
    EXPECT_EQ(result["criteria_scores"][0]["points_awarded"], c.expected);
    EXPECT_EQ(result["total_possible"], c.possible);
    EXPECT_EQ(result["criteria_scores"][0]["max_points"], c.possible);
  }
}

// The note is added after the existing flags, which are trimmed first, and a missing member is
// created. The floor is written without needless decimals: "62.5" but "50".
TEST(GradeFloor, NotesTheScaleInFlagsOnlyWhenAFloorApplies) {
  Json result = {{"total_awarded", 5}, {"total_possible", 10}, {"flags", " Check page 2."}};
  GradingResult graded(result);
  apply_grade_floor(graded, 62.5);
  result = graded.document();
  EXPECT_EQ(result["flags"],
            "Check page 2. Grade floor applied: this rubric is scored on a 62.5%\u2013100% scale, not the usual "
            "0\u2013100%.");

  Json no_flags = {{"total_awarded", 5}, {"total_possible", 10}};
  GradingResult graded_no_flags(no_flags);
  apply_grade_floor(graded_no_flags, 50);
  no_flags = graded_no_flags.document();
  EXPECT_EQ(no_flags["flags"],
            "Grade floor applied: this rubric is scored on a 50%\u2013100% scale, not the usual 0\u2013100%.");

  // A floor of zero or less means no floor. The document must come back identical, without even an
  // empty flags member.
  for (double off : {0.0, -5.0}) {
    Json unchanged = {{"total_awarded", 5}, {"total_possible", 10}};
    const Json before = unchanged;
    GradingResult graded_off(unchanged);
    apply_grade_floor(graded_off, off);
    unchanged = graded_off.document();
    EXPECT_EQ(unchanged, before);
  }
}

// The total is a valid number and could be rescaled, to 5 + 0.5 * 7 = 8.5, before the text "seven"
// is reached. The scores therefore have to be checked before the first one is written, or a caller
// that catches the error would be left with a half-changed result.
TEST(GradeFloor, ScoresThatAreNotNumbersFailWithoutTouchingTheResult) {
  GradingResult result(
      Json{{"criteria_scores", Json::array({{{"name", "A"}, {"points_awarded", "seven"}, {"max_points", 10}}})},
           {"total_awarded", 7},
           {"total_possible", 10},
           {"flags", ""}});
  const GradingResult before = result;
  EXPECT_THROW(apply_grade_floor(result, 50), GradingError);
  EXPECT_EQ(result, before);
}

}  // namespace
}  // namespace penrova
