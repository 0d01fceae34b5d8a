// The answered-test export: which paragraphs take which answer, what the
// written run looks like, what is reported as not placed, and that the copy
// leaves every other part of the teacher's file alone. A test written by
// python-docx is read back by python-docx and opened by LibreOffice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "penrova/answer_keys/answered_copy.h"
#include "penrova/docx/docx_package.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::docx_with_body;
using testing::run_command;
using testing::shell_quote;

const std::string PREFIX(ANSWER_PREFIX);

struct Q {
  std::string number;
  std::string answer;
  std::string answer_text = "";
  std::string work_shown = "";
};

AnswerKey key_of(const std::vector<Q>& questions) {
  std::vector<Question> out;
  for (const Q& q : questions) {
    Question question;
    question.set_number(q.number);
    question.set_answer(q.answer);
    if (!q.answer_text.empty()) question.set_answer_text(q.answer_text);
    if (!q.work_shown.empty()) question.set_work_shown(q.work_shown);
    out.push_back(question);
  }
  AnswerKey key;
  key.set_name("Key");
  key.set_questions(out);
  return key;
}

std::string p(const std::string& text, const std::string& run_properties = "") {
  return "<w:p><w:r>" + run_properties + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

struct Answered {
  AnsweredCopyResult result;
  std::vector<std::string> paragraphs;  // every paragraph's text, tables included
  std::string xml;
};

Answered answer(const std::string& body, const std::vector<Q>& questions) {
  docx::EditableDocument document(docx_with_body(body));
  Answered out;
  out.result = place_answers(document, key_of(questions).questions());
  const std::string bytes = document.to_bytes();
  out.paragraphs = docx::all_paragraphs(docx::read_document_bytes(bytes));
  out.xml = docx::main_document_xml(bytes);
  return out;
}

TEST(AnsweredCopy, AnswersGoAfterTheQuestionsTheyBelongTo) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<Q> questions;
    std::vector<std::string> paragraphs;
    int placed;
    std::vector<std::string> unplaced;
  };
  const std::vector<Case> cases = {
      {"a lettered number matches its letter in either case, not the bare number",
       p("Q3b. Explain") + p("3B) Again") + p("3. Three"),
       {{"3b", "x"}, {"3", "y"}},
       {"Q3b. Explain" + PREFIX + "x", "3B) Again", "3. Three" + PREFIX + "y"},
       2,
       {}},
      {"a number needs a separator after it",
       p("12 apples were bought") + p("12. apples"),
       {{"12", "7"}},
       {"12 apples were bought", "12. apples" + PREFIX + "7"},
       1,
       {}},
      {"the option text is added when it says more than the letter",
       p("1. Capital?") + p("2. Colour?") + p("3. Sum?"),
       {{"1", "B", "Paris"}, {"2", "B", " b "}, {"3", "12", "", "7 + 5 = 12"}},
       {"1. Capital?" + PREFIX + "B (Paris)", "2. Colour?" + PREFIX + "B", "3. Sum?" + PREFIX + "12 \u2014 7 + 5 = 12"},
       3,
       {}},
      {"questions in table cells are found, full-width digits read as digits",
       p("Title") + "<w:tbl><w:tr><w:tc>" + p("５. Mammal?") + "</w:tc><w:tc>" + p("6) Opposite of hot") +
           "</w:tc></w:tr></w:tbl>",
       {{"5", "whale"}, {"6", "cold"}},
       {"Title", "５. Mammal?" + PREFIX + "whale", "6) Opposite of hot" + PREFIX + "cold"},
       2,
       {}},
      {"not found, a number folding to q5, and a blank answer stay unplaced; no number is left out",
       p("1. One") + p("Q5. Five") + p("2. Two"),
       {{"Q5", "x"}, {"4", "y"}, {"2", "  "}, {"", "z"}, {"1", "a"}},
       {"1. One" + PREFIX + "a", "Q5. Five", "2. Two"},
       1,
       {"Q5", "4", "2"}},
      {"a number used twice is placed once and the second is marked",
       p("6. Six") + p("6. Six again"),
       {{"6", "first"}, {" 6 ", "second"}},
       {"6. Six" + PREFIX + "first", "6. Six again"},
       1,
       {"6 (number used twice)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answered answered = answer(c.body, c.questions);
    EXPECT_EQ(answered.paragraphs, c.paragraphs);
    EXPECT_EQ(answered.result.placed, c.placed);
    EXPECT_EQ(answered.result.unplaced, c.unplaced);
    EXPECT_EQ(answered.result.total, static_cast<int>(c.questions.size()));
  }
}

// The written run's properties, in the order Word requires them.
std::vector<std::string> written_run_properties(const std::string& xml, const std::string& answer_text) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml.c_str()));
  for (pugi::xpath_node t : doc.select_nodes("//w:t")) {
    if (std::string(t.node().text().get()) != answer_text) continue;
    std::vector<std::string> out;
    for (pugi::xml_node child : t.node().parent().child("w:rPr").children()) {
      std::string item = child.name();
      if (pugi::xml_attribute val = child.attribute("w:val")) item += "=" + std::string(val.value());
      out.push_back(item);
    }
    return out;
  }
  ADD_FAILURE() << "no run holds " << answer_text;
  return {};
}

TEST(AnsweredCopy, WrittenRunCopiesTheLastRunThenSetsBoldGreenUpright) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> properties;
  };
  const std::vector<Case> cases = {
      {"italic, coloured and sized run",
       p("1. Q", "<w:rPr><w:rFonts w:ascii=\"Georgia\"/><w:i/><w:color w:val=\"FF0000\"/><w:sz w:val=\"28\"/></w:rPr>"),
       {"w:rFonts", "w:b", "w:i=0", "w:color=166534", "w:sz=28"}},
      {"plain run", p("1. Q"), {"w:b", "w:i=0", "w:color=166534"}},
      {"run already bold keeps one bold",
       p("1. Q", "<w:rPr><w:b w:val=\"0\"/><w:u w:val=\"single\"/></w:rPr>"),
       {"w:b", "w:i=0", "w:color=166534", "w:u=single"}},
      {"the last run sits in a link: the copy follows the link",
       "<w:p><w:hyperlink><w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>1. Q</w:t></w:r></w:hyperlink></w:p>",
       {"w:b", "w:i=0", "w:color=166534", "w:sz=30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answered answered = answer(c.body, {{"1", "A"}});
    EXPECT_EQ(written_run_properties(answered.xml, PREFIX + "A"), c.properties);
    EXPECT_EQ(answered.paragraphs.front(), "1. Q" + PREFIX + "A");
  }
  // Inserted right after the link, not inside it.
  const Answered linked = answer(
      "<w:p><w:hyperlink><w:r><w:t>1. Q</w:t></w:r></w:hyperlink><w:bookmarkEnd w:id=\"0\"/></w:p>", {{"1", "A"}});
  EXPECT_NE(linked.xml.find("</w:hyperlink><w:r>"), std::string::npos) << linked.xml;
}

TEST(AnsweredCopy, RefusalsCarryTheTeachersMessage) {
  testing::TempDir dir;
  const fs::path test = dir.path() / "test.docx";
  testing::spit(test, docx_with_body(p("1. Q")));
  const auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const AnswerKeyExportError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  const AnswerKey key = key_of({{"1", "A"}});
  EXPECT_EQ(message([&] { export_answered_test_docx(dir.path() / "test.pdf", key, dir.path() / "out.docx"); }),
            "An answered copy can only be made from a Word (.docx) test \u2014 a PDF or a photo has no editable text "
            "to write the answers into.");
  EXPECT_EQ(message([&] { export_answered_test_docx(test, AnswerKey(), dir.path() / "out.docx"); }),
            "That answer key has no questions in it.");
  testing::spit(dir.path() / "broken.DOCX", "no zip");
  EXPECT_TRUE(message([&] {
                export_answered_test_docx(dir.path() / "broken.DOCX", key, dir.path() / "o.docx");
              }).starts_with("Couldn't open that Word file: "));
  EXPECT_TRUE(message([&] {
                export_answered_test_docx(test, key, dir.path() / "missing" / "x" / "o.docx");
              }).starts_with("Couldn't save the answered copy: "));
  const std::string before = testing::slurp(test);
  EXPECT_TRUE(message([&] {
                export_answered_test_docx(test, key, dir.path() / "." / "test.docx");
              }).starts_with("The answered copy has to be saved under a different name"));
  EXPECT_EQ(testing::slurp(test), before);
  EXPECT_FALSE(fs::exists(dir.path() / "o.docx"));
}

TEST(AnsweredCopy, OnlyWordFilesCanBeAnswered) {
  for (const char* name : {"a.docx", "B.DOCX", "c.DocX"}) EXPECT_TRUE(can_export_answered_copy(name)) << name;
  for (const char* name : {"a.doc", "a.pdf", "a.docx.pdf", "docx", "a.docm"})
    EXPECT_FALSE(can_export_answered_copy(name)) << name;
}

// A test python-docx wrote, answered, then read back by python-docx, compared
// part by part with the source, and opened by LibreOffice.
TEST(AnsweredCopy, CopyOfATestFromAnotherProgram) {
  if (const std::string missing = testing::missing_document_tools(); !missing.empty()) GTEST_SKIP() << missing;
  testing::TempDir dir;
  const fs::path data = testing::test_data_dir() / "word";
  const auto [made, made_output] = testing::make_answer_key_fixtures(dir.path());
  ASSERT_EQ(made, 0) << made_output;
  const fs::path source = dir.path() / "blank_test.docx";
  const fs::path out = dir.path() / "answered" / "blank_test_answered.docx";
  fs::create_directories(out.parent_path());
  const std::string source_bytes = testing::slurp(source);

  const AnsweredCopyResult result = export_answered_test_docx(source,
                                                              key_of({{"1", "Paris"},
                                                                      {"2", "B", "blue"},
                                                                      {"3b", "photosynthesis"},
                                                                      {"3", "3"},
                                                                      {"5", "whale"},
                                                                      {"6", "cold"},
                                                                      {"12", "none"}}),
                                                              out);
  EXPECT_EQ(result.placed, 6);
  EXPECT_EQ(result.unplaced, std::vector<std::string>{"12"});
  EXPECT_EQ(result.total, 7);
  EXPECT_EQ(testing::slurp(source), source_bytes);

  const auto [read, report] =
      run_command(testing::system_python() + " " + shell_quote(data / "inspect_answered_copy.py") + " " +
                  shell_quote(source) + " " + shell_quote(out));
  ASSERT_EQ(read, 0) << report;
  const nlohmann::json copy = nlohmann::json::parse(report);
  EXPECT_EQ(copy["changed"], nlohmann::json::array({"word/document.xml"}));
  EXPECT_TRUE(copy["same_order"].get<bool>());

  struct Written {
    std::string paragraph;
    std::string answer;
    nlohmann::json size;  // inherited from the run copied
  };
  const std::vector<Written> expected = {
      {"1. What is the capital of France?", "Paris", 14.0},
      {"2) Which colour is the sky? A red  B blue", "B (blue)", 16.0},
      {"Q3b. Explain how plants make food.", "photosynthesis", nullptr},
      {"3. How many sides has a triangle?", "3", nullptr},
      {"5. Name a sea mammal.", "whale", 12.0},
      {"6) The opposite of hot:", "cold", nullptr},
  };
  const nlohmann::json& paragraphs = copy["paragraphs"];
  for (const Written& w : expected) {
    SCOPED_TRACE(w.paragraph);
    const auto found = std::find_if(paragraphs.begin(), paragraphs.end(), [&](const nlohmann::json& para) {
      return para["text"].get<std::string>() == w.paragraph + PREFIX + w.answer;
    });
    ASSERT_NE(found, paragraphs.end()) << report;
    const nlohmann::json& run = (*found)["runs"].back();
    EXPECT_EQ(run["text"], PREFIX + w.answer);
    EXPECT_EQ(run["bold"], true);
    EXPECT_EQ(run["italic"], false);
    EXPECT_EQ(run["color"], "166534");
    EXPECT_EQ(run["size"], w.size);
    // The question's own runs are untouched: none of them is bold.
    for (std::size_t i = 0; i + 1 < (*found)["runs"].size(); ++i) EXPECT_NE((*found)["runs"][i]["bold"], true);
  }
  const auto untouched = std::find_if(paragraphs.begin(), paragraphs.end(), [](const nlohmann::json& para) {
    return para["text"] == "12 apples were bought.";
  });
  EXPECT_NE(untouched, paragraphs.end());

  const auto [converted, converted_output] =
      run_command(testing::soffice_command(dir.path()) + " --convert-to txt:Text --outdir " + shell_quote(dir.path()) +
                  " " + shell_quote(out));
  ASSERT_EQ(converted, 0) << converted_output;
  const std::string text = testing::slurp(dir.path() / "blank_test_answered.txt");
  EXPECT_NE(text.find("France?" + PREFIX + "Paris"), std::string::npos) << text;
  EXPECT_NE(text.find("hot:" + PREFIX + "cold"), std::string::npos) << text;
}

}  // namespace
}  // namespace penrova
