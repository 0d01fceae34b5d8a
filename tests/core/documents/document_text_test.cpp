// Reading documents into text: Word files directly, PDFs by their text layer
// or page by page through the model, images through the model.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

#include <atomic>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/documents/pdf_fixtures.h"
#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/documents/document_text.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/foundation/text.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using testing::FakeAiService;
using testing::FakeReply;
using testing::pdf_bytes;
using testing::text_stream;
using namespace std::chrono_literals;

// ---- fixtures built by the tests ----

using testing::docx_with_body;
using testing::zip_bytes;

// Builds small Word, PDF and image files in temporary directories, runs the extractors on them and
// compares the exact text or the failure message. Where pages must go through the model, a fixture
// points the client at a fake service on this machine; replies are queued or computed there before
// the extraction starts, and the recorded requests show what was sent and how often. A request
// count of zero is therefore as much a result as the text. Later tests also compare PDF text with
// pdftotext, skipping that part where it is not installed.
std::string para(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
// The text is wrapped in a paragraph, so cell("") is a cell holding an empty paragraph, not a cell
// with nothing in it.
std::string cell(const std::string& text) { return "<w:tc>" + para(text) + "</w:tc>"; }

// Fills a 160 pt square with its corner at (20, 20), so the drawing lies wholly inside the 200 pt
// page.
const std::string PICTURE_STREAM = "0.2 0.2 0.8 rg 20 20 160 160 re f";  // drawn, but no text

// The base64 part follows the first comma. Without a comma, find gives npos, npos + 1 wraps to 0,
// and the whole string is taken as data.
cv::Mat decode_data_url(const std::string& url) {
  const std::string data = url.substr(url.find(',') + 1);
  // Four base64 characters carry three bytes, so this is the most the decoder can write.
  std::string bytes(data.size() / 4 * 3, '\0');
  // EVP_DecodeBlock counts '=' padding as decoded zero bytes, so up to two extra zeros may follow
  // the picture; they come after the end of the PNG data. It returns -1 on malformed input.
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // Without the max, a result of -1 would turn into an enormous unsigned size.
  bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  return cv::imdecode(cv::_InputArray(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())),
                      cv::IMREAD_COLOR);
}

// ---- Word documents ----

TEST(DocxText, ParagraphsThenTableRows) {
  penrova::testing::TempDir dir;
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // The first case fixes two rules at once: table rows come after all the paragraphs, even those
  // that follow the table, and a row whose cells are all blank is dropped. A row with at least one
  // filled cell keeps its blank ones, so an empty cell beside "only" gives " | only" and columns
  // stay aligned.
  const std::vector<Case> cases = {
      {"two paragraphs and a 2x2 table with an empty second row",
       para("  First paragraph. ") + "<w:tbl><w:tr>" + cell("A1") + cell(" B1 ") + "</w:tr><w:tr>" + cell("") +
           cell("  ") + "</w:tr></w:tbl>" + para("Second paragraph"),
       "First paragraph.\nSecond paragraph\nA1 | B1"},
      {"blank paragraphs dropped, runs joined, tabs and breaks kept",
       para("") + "<w:p><w:r><w:t>Name:</w:t><w:tab/><w:t>Anna</w:t></w:r><w:r><w:br/><w:t>王芳</w:t></w:r></w:p>" +
           "<w:p><w:hyperlink><w:r><w:t>link text</w:t></w:r></w:hyperlink></w:p>",
       "Name:\tAnna\n王芳\nlink text"},
      {"a row with one filled cell keeps its empty neighbour",
       "<w:tbl><w:tr>" + cell("") + cell("only") + "</w:tr></w:tbl>", " | only"},
      {"a worksheet made of content controls",
       "<w:sdt><w:sdtContent>" + para("Name:") + "</w:sdtContent></w:sdt><w:p><w:sdt><w:sdtContent>" +
           "<w:r><w:t>Unit 4 quiz</w:t></w:r></w:sdtContent></w:sdt></w:p><w:tbl><w:sdt><w:sdtContent><w:tr>" +
           cell("Q1") + "<w:sdt><w:sdtContent>" + cell("Rivers") + "</w:sdtContent></w:sdt></w:tr>" +
           "</w:sdtContent></w:sdt></w:tbl>",
       "Name:\nUnit 4 quiz\nQ1 | Rivers"},
      {"words inside smart tags stay in their sentence",
       "<w:p><w:r><w:t xml:space=\"preserve\">We met in </w:t></w:r><w:smartTag w:element=\"City\"><w:r>"
       "<w:t>Shanghai</w:t></w:r></w:smartTag><w:r><w:t xml:space=\"preserve\"> today.</w:t></w:r></w:p>",
       "We met in Shanghai today."},
      {"a cell spanning two columns is repeated for each",
       "<w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + para("Both") + "</w:tc>" + cell("C") +
           "</w:tr></w:tbl>",
       "Both | Both | C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "doc.docx";
    // The cases share one path, so each overwrites the document of the case before.
    penrova::testing::spit(path, docx_with_body(c.body));
    EXPECT_EQ(extract_docx_text(path), c.expected);
  }
}

// A file that opens but holds no text gets a message of its own; one that cannot be opened or
// parsed gets the common opening words followed by the cause.
TEST(DocxText, FailuresSayWhatWentWrong) {
  penrova::testing::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"pictures only", docx_with_body("<w:p><w:r><w:drawing/></w:r></w:p><w:p/>"),
       "That document doesn't seem to have any readable text in it."},
      {"not a zip", "plain text pretending", "Couldn't open that Word file: "},
      {"no document part", zip_bytes({{"other.xml", "<x/>"}}), "Couldn't open that Word file: "},
      {"broken XML", zip_bytes({{"word/document.xml", "<w:document><w:body><w:p>"}}), "Couldn't open that Word file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / "doc.docx";
    penrova::testing::spit(path, c.bytes);
    try {
      extract_docx_text(path);
      // Reached when nothing was thrown. ADD_FAILURE records the failure without throwing, so the
      // catch below does not swallow it; an exception of another type leaves the test and fails it
      // too.
      ADD_FAILURE() << "no failure";
    } catch (const GradingError& e) {
      // Just the opening is compared, since the wording after the colon describes the particular
      // cause.
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
      EXPECT_GT(std::string(e.what()).size(), c.message_start.size() - 1);
    }
  }
  EXPECT_THROW(extract_docx_text(dir.path() / "missing.docx"), GradingError);
}

// ---- PDFs and images, with the fake service standing in for the model ----

class DocumentWithModelTest : public ::testing::Test {
 protected:
  // The client is directed to the fake service before a test body runs, and retries wait 0 ms so
  // that a repeated request does not slow the tests.
  void SetUp() override {
    set_base_url(fake.base_url());
    set_retry_backoff_for_tests(0ms);
  }
  // The address and timing are set through free functions, not held by the fixture, so without
  // this they would carry over into tests that run later in the same process.
  void TearDown() override {
    fake.stop();
    reset_client_timing_for_tests();
    set_base_url("");
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir.path() / name;
    penrova::testing::spit(path, bytes);
    return path;
  }

  penrova::testing::TempAppDir app_dir;
  penrova::testing::TempDir dir;
  // GoogleTest constructs a new fixture for each test, so replies and request counts do not carry
  // over from one test to the next.
  FakeAiService fake;
};

// One page with a text layer is enough to keep the document away from the model. The picture page
// in the middle adds nothing, not even a second blank line between its neighbours.
TEST_F(DocumentWithModelTest, TextPdfNeedsNoModelCall) {
  const auto path = write("exam.pdf", pdf_bytes({text_stream("Question 1: name three rivers."), PICTURE_STREAM,
                                                 text_stream("Question 2: why?")}));
  EXPECT_EQ(extract_pdf_text(path), "Question 1: name three rivers.\n\nQuestion 2: why?");
  // A key is given here, and the text layer is still preferred to a model call.
  EXPECT_EQ(extract_exam_document_text(path, "sk-key", "m"), "Question 1: name three rivers.\n\nQuestion 2: why?");
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST_F(DocumentWithModelTest, ScannedPdfIsTranscribedPageByPage) {
  const auto three = write("scan.pdf", pdf_bytes({PICTURE_STREAM, PICTURE_STREAM, PICTURE_STREAM}));
  // Atomic, so that the count holds even when the handler is called on a thread other than the
  // test's.
  std::atomic<int> page = 0;
  fake.set_handler([&](const penrova::testing::RecordedRequest&) {
    // The spaces and the line break around the reply are there to be trimmed: "  text of page 1\n"
    // must come out as "text of page 1". As the replies are numbered by arrival, the expected text
    // also shows that pages are sent in order.
    return FakeReply::completion("  text of page " + std::to_string(++page) + "\n");
  });
  EXPECT_EQ(extract_pdf_text(three, "sk-key", "vision-m"),
            "--- Page 1 ---\ntext of page 1\n\n--- Page 2 ---\ntext of page 2\n\n--- Page 3 ---\ntext of page 3");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    ASSERT_EQ(r.image_urls().size(), 1u);
    EXPECT_TRUE(r.image_urls()[0].starts_with("data:image/png;base64,iVBOR"));  // a PNG rendering
    EXPECT_EQ(r.json["model"], "vision-m");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // that leaves the rest of the prompt free to change.
    EXPECT_EQ(r.prompt().rfind("Transcribe all the handwritten or printed text", 0), 0u);
  }
  // 200 dpi: the 200 pt square page is rendered at 556 pixels a side.
  const cv::Mat rendered = decode_data_url(requests[0].image_urls()[0]);
  // 200 pt at 72 pt to the inch and 200 dpi is 200 / 72 x 200 = 555.6 pixels; the tolerance of 1
  // allows for rounding either way.
  EXPECT_NEAR(rendered.cols, 556, 1);
  EXPECT_NEAR(rendered.rows, 556, 1);
  fake.clear();

  const auto one = write("one.pdf", pdf_bytes({PICTURE_STREAM}));
  // The handler still answers after the clear, so its counter has to start again for the reply to
  // say page 1.
  page = 0;
  EXPECT_EQ(extract_exam_document_text(one, "sk-key", "vision-m"), "text of page 1");  // no page header
}

TEST(PdfText, ThreadsReadAtOnce) {
  // Each thread works in its own reader context; a shared one would corrupt or crash.
  penrova::testing::TempDir dir;
  constexpr int THREADS = 6;
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < THREADS; ++i) {
    paths.push_back(dir.path() / ("t" + std::to_string(i) + ".pdf"));
    std::vector<std::string> pages;
    for (int p = 0; p < 20; ++p)
      pages.push_back(text_stream("doc " + std::to_string(i) + " page " + std::to_string(p)));
    // Each file is complete before the first thread starts, so the threads share no file being
    // written.
    penrova::testing::spit(paths.back(), pdf_bytes(pages));
  }
  std::vector<std::string> results(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i)
    threads.emplace_back([&, i] {
      // The vector was sized beforehand and each thread writes just its own element, so no lock is
      // needed. Five rounds make it likelier that the reads overlap. An exception leaving this
      // lambda would end the whole test process.
      for (int round = 0; round < 5; ++round) results[i] = extract_pdf_text(paths[i]);
    });
  // The results may be read only after the joins, which order the threads' writes before the
  // checks.
  for (auto& t : threads) t.join();
  for (int i = 0; i < THREADS; ++i) {
    // The number in the text ties each result to its own file, so pages mixed up between threads
    // would show at the start or the end.
    EXPECT_TRUE(results[i].starts_with("doc " + std::to_string(i) + " page 0\n\ndoc ")) << results[i];
    EXPECT_TRUE(results[i].ends_with("doc " + std::to_string(i) + " page 19")) << results[i];
  }
}

TEST_F(DocumentWithModelTest, ScannedPdfFailures) {
  const auto scan = write("scan.pdf", pdf_bytes({PICTURE_STREAM, PICTURE_STREAM}));
  try {
    // With no key the extraction must stop with advice to the user, before a request is made.
    extract_pdf_text(scan);
    ADD_FAILURE() << "no failure";
  } catch (const GradingError& e) {
    EXPECT_EQ(std::string(e.what()),
              "This PDF doesn't have a text layer (it looks scanned or photographed rather than exported from a word "
              "processor), so reading it needs an API key to OCR each page. Add one in Settings, or attach a .docx or "
              "image file instead.");
  }
  EXPECT_EQ(fake.request_count(), 0u);

  // A rejected key on page 1 ends the whole extraction with that failure.
  fake.push(FakeReply::error(401, "bad key"));
  // The document has two pages, yet one request is counted: a 401 is neither retried nor followed
  // by the second page.
  EXPECT_THROW(extract_pdf_text(scan, "sk-bad", "m"), PermanentGradingError);
  EXPECT_EQ(fake.request_count(), 1u);

  const auto broken = write("broken.pdf", "this is not a PDF at all");
  try {
    // A key is supplied, so the failure can come only from opening the file and not from a missing
    // key.
    extract_pdf_text(broken, "sk-key", "m");
    ADD_FAILURE() << "no failure";
  } catch (const GradingError& e) {
    EXPECT_EQ(std::string(e.what()), DAMAGED_PDF_MESSAGE);
  }
}

// Upper-case extensions must select the same reader as lower-case ones, for Word files and images
// alike.
TEST_F(DocumentWithModelTest, ChoosesTheReaderByExtension) {
  penrova::testing::spit(dir.path() / "note.DOCX", docx_with_body(para("Word text")));
  EXPECT_EQ(extract_exam_document_text(dir.path() / "note.DOCX"), "Word text");

  const auto image = dir.path() / "page.JPG";
  cv::Mat pixels(40, 60, CV_8UC3, cv::Scalar(255, 255, 255));
  // Written under a lower-case name and then renamed, so that the upper-case extension is met by
  // the extractor and not by OpenCV, which picks its encoder from the name.
  ASSERT_TRUE(cv::imwrite((dir.path() / "page.jpg").string(), pixels));
  std::filesystem::rename(dir.path() / "page.jpg", image);
  fake.push(FakeReply::completion(" Written words \n"));
  EXPECT_EQ(extract_exam_document_text(image, "sk-key", "m"), "Written words");
  ASSERT_EQ(fake.request_count(), 1u);

  struct Case {
    std::string name;
    std::string key;
    std::string message;
  };
  // page.JPG was written above, but notes.txt never exists: its extension is refused before the
  // file's presence matters.
  const std::vector<Case> cases = {
      {"page.JPG", "",
       "Reading text from an image needs an API key \u2014 it goes through the same vision model used to read a "
       "photographed submission. Add one in Settings, or attach a .docx or PDF instead."},
      {"notes.txt", "sk-key",
       "Unsupported file type \".txt\" \u2014 attach a Word document (.docx), a PDF, or an image (.png/.jpg/etc.) "
       "instead."},
  };
  for (const auto& c : cases) {
    try {
      extract_exam_document_text(dir.path() / c.name, c.key, "m");
      ADD_FAILURE() << c.name;
    } catch (const GradingError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // With no extension to quote, the message has to name the whole path instead.
  const auto bare = dir.path() / "README";
  try {
    extract_exam_document_text(bare, "sk-key", "m");
    ADD_FAILURE();
  } catch (const GradingError& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + bare.string() + "\""), std::string::npos) << e.what();
  }
  // Still the one request made for the image above; none of the refusals reached the model.
  EXPECT_EQ(fake.request_count(), 1u);
}

// ---- PDFs as teachers have them ----

// pdftotext (poppler), a reader sharing no code with ours; its text with
// bidirectional controls removed and white space collapsed, for comparing words.
std::pair<int, std::string> pdftotext_words(const std::filesystem::path& pdf) {
  // The final "-" makes pdftotext write to standard output, where run_command can collect it.
  auto [status, output] =
      penrova::testing::run_command("pdftotext -enc UTF-8 " + penrova::testing::shell_quote(pdf) + " -");
  // Each control becomes a space, not nothing, so words on either side of a form feed between
  // pages do not run together. The extra spaces vanish in the split below.
  for (const char* control : {"\u202a", "\u202b", "\u202c", "\u200e", "\u200f", "\f"})
    output = text::replace_all(std::move(output), control, " ");
  std::string words;
  // The separator is left out before the first word, so a page without words gives an empty string
  // and not a lone space.
  for (const auto& word : text::split_whitespace(output)) words += (words.empty() ? "" : " ") + word;
  return {status, words};
}

// Collapses white space as pdftotext_words does but keeps bidirectional controls, so one left in
// our own text would show as a difference.
std::string words_of(const std::string& s) {
  std::string words;
  for (const auto& word : text::split_whitespace(s)) words += (words.empty() ? "" : " ") + word;
  return words;
}

// The shell's "command -v" exits with 0 when the program is found. GTEST_SKIP returns from the
// test at once, so checks that need no pdftotext come before it.
bool pdftotext_installed() { return penrova::testing::run_command("command -v pdftotext").first == 0; }

TEST_F(DocumentWithModelTest, PasswordProtectedPdfIsRefusedBeforeAnyModelCall) {
  const std::string plain = pdf_bytes({text_stream("Secret answers")});
  const auto locked = write("locked.pdf", penrova::testing::encrypted_pdf(plain, "pupil", "teacher"));
  const auto owner_only = write("owner.pdf", penrova::testing::encrypted_pdf(plain, "", "teacher"));
  // Guards the fixtures: if encryption had silently not happened, reading the second file would
  // prove nothing.
  ASSERT_NE(penrova::testing::slurp(locked).find("/Encrypt"), std::string::npos);
  ASSERT_NE(penrova::testing::slurp(owner_only).find("/Encrypt"), std::string::npos);

  // Run without and with a key, so that neither the advice to add a key nor a page transcription
  // gets in ahead of the password message.
  for (const std::string key : {"", "sk-key"}) {
    SCOPED_TRACE(key);
    try {
      extract_exam_document_text(locked, key, "m");
      ADD_FAILURE() << "no failure";
    } catch (const GradingError& e) {
      EXPECT_EQ(std::string(e.what()),
                "That PDF is password-protected. Remove the password (print it to a new PDF) and try again.");
    }
  }
  EXPECT_EQ(fake.request_count(), 0u);
  // An owner password only limits printing or copying: the file opens and reads as usual.
  EXPECT_EQ(extract_pdf_text(owner_only), "Secret answers");

  if (!pdftotext_installed()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  EXPECT_NE(pdftotext_words(locked).first, 0);
  EXPECT_EQ(pdftotext_words(owner_only), std::make_pair(0, std::string("Secret answers")));
}

TEST_F(DocumentWithModelTest, TextOffThePageIsNotATextLayer) {
  // The page is 200 pt square, so text at height 400 lies above it and text starting at -300 lies
  // to its left; both are in the content stream but never visible.
  const std::string stray = text_stream("stray words", 20, 400) + " " + text_stream("more", -300, 100);
  const auto scan = write("scan.pdf", pdf_bytes({PICTURE_STREAM + " " + stray}));
  const auto mixed = write("mixed.pdf", pdf_bytes({text_stream("Question 1") + " " + stray}));

  // Words on the page are kept and the stray ones dropped, although both come from one content
  // stream.
  EXPECT_EQ(extract_pdf_text(mixed), "Question 1");
  try {
    extract_pdf_text(scan);
    ADD_FAILURE() << "the stray text counted as a text layer";
  } catch (const GradingError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("This PDF doesn't have a text layer")) << e.what();
  }
  fake.push(FakeReply::completion("Handwritten answer"));
  // With the stray text ignored the page counts as scanned and goes to the model; as the only page
  // it gets no page header.
  EXPECT_EQ(extract_pdf_text(scan, "sk-key", "m"), "Handwritten answer");
  EXPECT_EQ(fake.request_count(), 1u);

  if (!pdftotext_installed()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  EXPECT_EQ(pdftotext_words(mixed), std::make_pair(0, std::string("Question 1")));
  EXPECT_EQ(pdftotext_words(scan), std::make_pair(0, std::string()));
}

TEST_F(DocumentWithModelTest, FilledFormFieldsAreReadWithTheirPage) {
  // The fields are listed out of reading order, so their place must come from their boxes. The
  // "Paris" box spans heights 146 to 162, around the first question's line at 150, and joins that
  // line; the box from 60 to 95 lies below the second question at 110 and becomes a paragraph of
  // its own. The empty field adds nothing.
  const auto form = write("worksheet.pdf", penrova::testing::form_pdf(text_stream("1. Capital of France?", 20, 150) +
                                                                          " " + text_stream("2. Why?", 20, 110),
                                                                      {{20, 60, 195, 95, "Because it is old.", true},
                                                                       {150, 146, 195, 162, "Paris", false},
                                                                       {20, 20, 195, 40, "", false}}));
  const std::string text = extract_pdf_text(form);
  EXPECT_EQ(text, "1. Capital of France? Paris\n\n2. Why?\n\nBecause it is old.");
  // A field drawn by its appearance stream is still read once, from its value.
  EXPECT_EQ(text.find("Because"), text.rfind("Because"));
  EXPECT_EQ(fake.request_count(), 0u);
}

TEST_F(DocumentWithModelTest, RightToLeftLinesComeOutInLogicalOrder) {
  if (penrova::testing::run_command("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice is not installed";
  // A separate profile keeps the conversion independent of the user's settings and of a
  // LibreOffice already running, which would hold the lock on the usual one.
  const std::string profile = "-env:UserInstallation=file://" + (dir.path() / "profile").string();
  const auto source = penrova::testing::test_data_dir() / "pdf" / "arabic_line.fodt";
  const auto [status, output] = penrova::testing::run_command(
      "soffice " + penrova::testing::shell_quote(profile) + " --headless --convert-to pdf --outdir " +
      penrova::testing::shell_quote(dir.path()) + " " + penrova::testing::shell_quote(source));
  ASSERT_EQ(status, 0) << output;
  const auto pdf = dir.path() / "arabic_line.pdf";
  // Checked apart from the exit status, so that a conversion that reported success without writing
  // the file stops here with its output shown.
  ASSERT_TRUE(std::filesystem::exists(pdf)) << output;

  const std::string text = extract_pdf_text(pdf);
  // Compared word by word, so line breaks do not matter but order does: the Arabic must run from
  // its first word to its last, with 12 before 20 and the Latin words left to right.
  EXPECT_EQ(words_of(text), "اكتب اسمك هنا السؤال 12 من 20 Name: Anna");
  if (!pdftotext_installed()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  EXPECT_EQ(pdftotext_words(pdf), std::make_pair(0, words_of(text)));
}

}  // namespace
}  // namespace penrova
