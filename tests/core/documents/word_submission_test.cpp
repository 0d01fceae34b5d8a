// Word documents: typed text, pictures in the order the document shows them,
// the ladder between the two, and a typed paper graded with no page read.
#include <gtest/gtest.h>

#include "core/documents/submission_fixture.h"
#include "fakes/lib/fake_ai_service.h"
#include "penrova/documents/document_text.h"
#include "penrova/documents/source_pages.h"
#include "penrova/documents/submission.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/grading.h"

namespace penrova::testing {
namespace {
namespace fs = std::filesystem;
using submission::natural_less;
using submission::picture_order;

using WordSubmissionTest = SubmissionTest;

// Shows what tips a document one way or the other: the same eight characters count as the answer
// when they stand alone, but give way to a picture when there is one. Text and pages are never
// both filled in these cases.
TEST_F(WordSubmissionTest, TheLadderBetweenTextAndPictures) {
  struct Case {
    const char* file;
    const char* kind;
    std::string text;
    std::size_t pages;
  };
  // The one case that writes a page stands last. The captured files are counted over the whole
  // test, so a page-writing case placed earlier would add to the counts of those after it.
  const Case cases[] = {
      // Enough typed text: the text itself, untouched.
      {"essay.docx", "docx-text", extract_docx_text(fixture("essay.docx")), 0},
      // Eight characters and nothing else: still the text.
      {"short.docx", "docx-text", "Answer B", 0},
      // Eight characters and a picture: the picture.
      {"short_with_picture.docx", "docx-images", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Submission sub = load_submission(fixture(c.file));
    EXPECT_EQ(sub.kind, c.kind);
    EXPECT_EQ(sub.text, c.text);
    EXPECT_EQ(sub.image_paths.size(), c.pages);
    EXPECT_EQ(captured_files().size(), c.pages);
  }
  // Keeps the essay fixture honest: with fewer than 100 characters it would no longer stand for a
  // paper with plenty of typed text.
  EXPECT_GE(text::length(extract_docx_text(fixture("essay.docx"))), 100u);
}

// Pictures are told apart by colour, as their file names are replaced by page names on import. The
// pixel read from page i must match the colour of the picture expected at that place.
TEST_F(WordSubmissionTest, PicturesComeInDocumentOrderThenUnshownOnesInNaturalOrder) {
  // Both progress numbers are packed into one: 1 of 14 becomes 1 * 100 + 14 = 114, and 14 of 14
  // becomes 1414.
  std::vector<int> told;
  const Submission sub = load_submission(fixture("twelve_pictures.docx"),
                                         [&](int done, int total) { told.push_back(done * 100 + total); });
  EXPECT_EQ(sub.kind, "docx-images");
  EXPECT_EQ(sub.text, "");
  ASSERT_EQ(sub.image_paths.size(), 14u);
  std::vector<int> expected_pictures(std::begin(DOCUMENT_ORDER), std::end(DOCUMENT_ORDER));
  // The pictures the document never shows follow at the end. Plain character order would put
  // unused10 before unused2, because '1' sorts before '2'; natural order compares 2 with 10.
  expected_pictures.push_back(12);  // unused2.png
  expected_pictures.push_back(13);  // unused10.png
  for (std::size_t i = 0; i < sub.image_paths.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page_number_in_name(sub.image_paths[i]), static_cast<int>(i) + 1);
    const Rgb got = pixel_rgb(read_page(sub.image_paths[i]), 30, 20);
    EXPECT_TRUE(near(got, picture_colour(expected_pictures[i])))
        << "expected picture " << expected_pictures[i] << ", got " << got[0] << " " << got[1] << " " << got[2];
  }
  ASSERT_EQ(told.size(), 14u);
  EXPECT_EQ(told.front(), 114);
  EXPECT_EQ(told.back(), 1414);
}

TEST_F(WordSubmissionTest, AnUndecodablePictureIsSkippedAndItsNumberNotReused) {
  const std::string png = slurp(fixture("grey.png"));
  const fs::path file = app_.path() / "pictures_only.docx";
  // The archive has no word/document.xml, so there is neither text nor a reference order to go by,
  // and the pictures are still imported. The text file in the media folder must not count as a
  // picture at all.
  spit(file, zip_bytes({{"word/media/image1.png", png},
                        {"word/media/image2.png", "not a picture"},
                        {"word/media/image3.png", png},
                        {"word/media/notes.txt", "not a picture either"}}));
  const Submission sub = load_submission(file);
  EXPECT_EQ(sub.kind, "docx-images");
  ASSERT_EQ(sub.image_paths.size(), 2u);
  EXPECT_EQ(page_number_in_name(sub.image_paths[0]), 1);
  // The picture that cannot be decoded uses up number 2. A page's number therefore tells the
  // picture's place in the document, and a gap shows that one was skipped.
  EXPECT_EQ(page_number_in_name(sub.image_paths[1]), 3);
}

// Used both as the namespace of the reference attributes and as the start of the relationship
// type, so the two parts built below agree.
constexpr const char* RELS_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Builds a relationships part from id and target pairs. The extra text goes in unescaped before
// the closing tag, for entries that need more attributes, such as TargetMode. Ids and targets are
// not escaped either, so they must be plain XML text.
std::string rels(const std::vector<std::pair<std::string, std::string>>& targets, const std::string& extra = "") {
  std::string xml = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (const auto& [id, target] : targets)
    xml += "<Relationship Id=\"" + id + "\" Type=\"" + RELS_NS + "/image\" Target=\"" + target + "\"/>";
  return xml + extra + "</Relationships>";
}

TEST(PictureOrder, FollowsTheReferencesWhateverTheirPrefixOrKind) {
  // Listed out of order on purpose, so the expected result cannot come from keeping the archive's
  // order. The customXml picture lies outside word/media and must not appear.
  const std::vector<std::string> members = {
      "word/document.xml",     "word/media/image10.png", "word/media/image2.jpeg", "word/media/image1.png",
      "word/media/image3.emf", "word/media/logo.PNG",    "word/media/image20.gif", "customXml/item1.png"};
  // Another prefix for the relationships namespace, a VML picture by id, a
  // picture shown twice, an absolute target, a picture in a format no page
  // can be made of, an external link, and a bookmark whose id matches a
  // relationship id by accident.
  const std::string document =
      std::string(R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:rel=")") +
      RELS_NS +
      R"(" xmlns:v="urn:schemas-microsoft-com:vml"><w:body>
      <w:bookmarkStart w:id="rId1"/>
      <w:p><a:blip xmlns:a="x" rel:embed="rId3"/></w:p>
      <w:p><v:imagedata rel:id="rId2"/></w:p>
      <w:p><a:blip xmlns:a="x" rel:embed="rId3"/></w:p>
      <w:p><a:blip xmlns:a="x" rel:embed="rId5"/></w:p>
      <w:p><a:blip xmlns:a="x" rel:embed="rId4"/></w:p>
      <w:p><a:blip xmlns:a="x" rel:link="rId6"/><a:blip xmlns:a="x" rel:embed="rId6"/></w:p>
      </w:body></w:document>)";
  // Targets are resolved from the folder of word/document.xml: "./media/../media/image20.gif"
  // becomes word/media/image20.gif, while a leading slash starts at the root of the package.
  const std::string relationships =
      rels({{"rId1", "media/image1.png"},
            {"rId2", "media/image10.png"},
            {"rId3", "/word/media/logo.PNG"},
            {"rId4", "media/image3.emf"},
            {"rId5", "./media/../media/image20.gif"}},
           std::string("<Relationship Id=\"rId6\" Type=\"") + RELS_NS +
               "/image\" Target=\"http://example.com/image2.jpeg\" TargetMode=\"External\"/>");
  // References arrive as rId3, rId2, rId3, rId5, rId4, rId6. The repeat adds nothing, the EMF is
  // dropped and the external link matches no member, which leaves logo, image10 and image20. Then
  // come image1, named only by the bookmark's id, and image2, in natural order.
  EXPECT_EQ(picture_order(members, "word/document.xml", document, relationships),
            (std::vector<std::string>{"word/media/logo.PNG", "word/media/image10.png", "word/media/image20.gif",
                                      "word/media/image1.png", "word/media/image2.jpeg"}));
  // Without a readable document or relationships, natural name order.
  EXPECT_EQ(picture_order(members, "word/document.xml", "<broken", ""),
            (std::vector<std::string>{"word/media/image1.png", "word/media/image2.jpeg", "word/media/image10.png",
                                      "word/media/image20.gif", "word/media/logo.PNG"}));
}

// The list is in its expected order already. "image9b.png" stands before "image10.png" because 9
// is less than 10, and "image01.png" before "image1.png" because the values tie and '0' sorts
// before '1'.
TEST(PictureOrder, NaturalOrderComparesNumbersByValue) {
  // Equal numbers ("01" and "1") fall back to plain character order.
  const std::vector<std::string> sorted = {"a",           "image01.png",  "image1.png",   "image2.png", "image9b.png",
                                           "image10.png", "image10a.png", "image100.png", "imagex.png"};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // An item must not be less than itself, and a pair must not be less both ways. std::sort needs
    // both from its comparison, and breaking them is undefined behaviour.
    EXPECT_FALSE(natural_less(sorted[i], sorted[i])) << sorted[i];
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      EXPECT_TRUE(natural_less(sorted[i], sorted[j])) << sorted[i] << " < " << sorted[j];
      EXPECT_FALSE(natural_less(sorted[j], sorted[i])) << sorted[j] << " < " << sorted[i];
    }
  }
}

// Takes a typed document through import and grading against a fake service, then inspects the
// request that was sent. The base URL is set before the clients are reset, in that order here and
// in the clean-up.
TEST_F(WordSubmissionTest, ATypedPaperIsGradedFromItsTextWithoutReadingAnyPage) {
  FakeAiService fake;
  set_base_url(fake.base_url());
  reset_clients();
  // One reply is queued, matching the single request expected below.
  fake.push(FakeReply::completion(R"({"criteria_scores": [{"name": "Ideas", "points_awarded": 8, "max_points": 10,
      "feedback": "Good."}], "total_awarded": 8, "total_possible": 10, "overall_feedback": "Nice.", "flags": ""})"));

  const Submission sub = load_submission(fixture("essay.docx"));
  ASSERT_EQ(sub.kind, "docx-text");
  GradeImagesArgs args;
  // Empty for a "docx-text" submission, so the transcription is the sole source of the answer.
  args.image_paths = sub.image_paths;
  args.transcription = sub.text;
  args.rubric = Rubric(Json::parse(R"({"name": "Essay", "min_grade_pct": 0,
      "criteria": [{"name": "Ideas", "max_points": 10.0, "description": "Has ideas.", "page": 0}]})"));
  args.api_key = "sk-test";
  const Json result = grade_images(args).document();
  // Undone before the checks, so a failing ASSERT_EQ below cannot leave later tests pointed at
  // this fake.
  set_base_url("");
  reset_clients();

  EXPECT_EQ(result["transcription"], sub.text);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  // In a chat request the content is a plain string when there is text alone, and a list of parts
  // when images go with it.
  EXPECT_TRUE(requests[0].json["messages"][0]["content"].is_string()) << "the request carried page images";
  EXPECT_TRUE(requests[0].image_urls().empty());
  // Looks for a word from the paper in the prompt, to show that the text was really sent and not
  // merely copied into the result.
  EXPECT_NE(requests[0].prompt().find("seaside"), std::string::npos);
}

}  // namespace
}  // namespace penrova::testing
