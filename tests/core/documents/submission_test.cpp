// PDFs, image files and the refusals of load_submission, with pages read back
// from the captures folder by the image decoder.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/documents/pdf_fixtures.h"
#include "core/documents/submission_fixture.h"
#include "penrova/documents/document_text.h"
#include "penrova/documents/pdf_reader.h"
#include "penrova/documents/submission.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"

namespace penrova::testing {
namespace {
namespace fs = std::filesystem;

using PdfSubmissionTest = SubmissionTest;
using ImageSubmissionTest = SubmissionTest;
using RefusedSubmissionTest = SubmissionTest;

// Fixture pages measure 3 by 4 inches, so at 200 dots per inch page i must come out 3 x 200 = 600
// pixels wide and 4 x 200 = 800 high. The drawn colour ties each file to its page, so a swap of
// two pages fails even when the names still count up.
TEST_F(PdfSubmissionTest, ThreePagesBecomeThreeJpegsInPageOrderAt200Dpi) {
  std::vector<std::pair<int, int>> told;
  // Neither container has a lock. That works because the progress callback runs on the thread that
  // called load_submission, which the last check of this test confirms: the set must hold exactly
  // this thread's id.
  std::set<std::thread::id> telling_threads;
  const Submission sub = load_submission(fixture("three_pages.pdf"), [&](int done, int total) {
    told.emplace_back(done, total);
    telling_threads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(sub.kind, "pdf");
  EXPECT_EQ(sub.text, "");
  // Fatal on purpose: the loop below indexes three paths and must not run on a shorter list.
  ASSERT_EQ(sub.image_paths.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const fs::path& page = sub.image_paths[static_cast<std::size_t>(i)];
    EXPECT_EQ(page.parent_path(), captures());
    EXPECT_EQ(page_number_in_name(page), i + 1) << page;
    EXPECT_TRUE(slurp(page).starts_with("\xFF\xD8\xFF")) << "not a JPEG";
    const cv::Mat pixels = read_page(page);
    // 3 x 4 inch pages.
    EXPECT_EQ(pixels.cols, 600);
    EXPECT_EQ(pixels.rows, 800);
    // The probe sits at the centre of the page, and the colour is compared with near rather than
    // for equality because JPEG does not keep exact values.
    EXPECT_TRUE(near(pixel_rgb(pixels, 300, 400), PDF_COLOURS[i]));
  }
  // Progress is reported with done counted from 1, so no {0, 3} call comes first and the last call
  // has done equal to total.
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(telling_threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Refuses the write of page 3 of any import, as a full disk would.
void refuse_page_three(const fs::path& temp) {
  // The hook sees the temporary name, so the match relies on that name carrying the page's "_p03_"
  // part. The number has two digits between underscores, so pages 1, 2 and 4 to 6 of the test
  // below pass untouched.
  if (path_to_utf8(temp.filename()).find("_p03_") != std::string::npos) throw std::runtime_error("no space left");
}

TEST_F(PdfSubmissionTest, APageThatCannotBeSavedEndsTheImportAfterThePagesBeforeIt) {
  // Pages are drawn and written on different threads: the failure is still
  // the page's, the pages before it are kept and told in order, and none
  // after it is left behind, nor any temporary file.
  const fs::path pdf = fixtures_->path() / "six_pages.pdf";
  // Six pages leave three after the failing one, so work already under way on later pages has a
  // chance to show up as stray files.
  std::vector<std::string> streams;
  for (int i = 1; i <= 6; ++i) streams.push_back(text_stream("Page " + std::to_string(i)));
  spit(pdf, pdf_bytes(streams));
  // The hook is set for the whole process, not for one import, so it must be in place before
  // load_submission and removed again afterwards.
  set_atomic_write_hook_for_tests(refuse_page_three);
  std::vector<fs::path> told;
  std::string message;
  try {
    (void)load_submission(pdf, {}, [&](const fs::path& page) { told.push_back(page); });
  } catch (const DocumentImportError& e) {
    // The message stays empty when nothing is thrown, which makes the starts_with check below
    // fail, so no separate check for a missing exception is needed.
    message = e.what();
  }
  // Removed before the checks, because a failing ASSERT_EQ returns from the test at once and would
  // leave the hook refusing writes in later tests.
  set_atomic_write_hook_for_tests(nullptr);
  EXPECT_TRUE(message.starts_with("Couldn't save page 3 into the captures folder: ")) << message;
  // The text thrown by the hook must survive inside the import error, so the user learns the cause
  // as well as the page number.
  EXPECT_NE(message.find("no space left"), std::string::npos) << message;
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(page_number_in_name(told[0]), 1);
  EXPECT_EQ(page_number_in_name(told[1]), 2);
  // The folder listing is compared as a whole, so a leftover of page 3 or any of pages 4 to 6
  // would break the equality. std::min and std::max put the two paths in path order, which need
  // not be the order in which they were told.
  EXPECT_EQ(captured_files(), (std::vector<fs::path>{std::min(told[0], told[1]), std::max(told[0], told[1])}));
}

// The page has to land in a band of total pixels, not at a fixed size. With sides of 2 to 1, the
// ceiling of 62,000,000 pixels allows about 11,135 x 5,567.
TEST_F(PdfSubmissionTest, APosterSizedPageIsDrawnSmallerKeepingItsShape) {
  const Submission sub = load_submission(fixture("poster.pdf"));
  ASSERT_EQ(sub.image_paths.size(), 1u);
  const cv::Mat page = read_page(sub.image_paths[0]);
  // One factor is widened before multiplying, so a page far over the limit is measured correctly
  // instead of overflowing int.
  EXPECT_LE(static_cast<long long>(page.cols) * page.rows, 62'000'000LL);
  // The lower bound catches a page shrunk much further than the ceiling asks for.
  EXPECT_GT(static_cast<long long>(page.cols) * page.rows, 50'000'000LL);
  EXPECT_NEAR(static_cast<double>(page.cols) / page.rows, 2.0, 0.01);
}

// Runs a PDF and a GIF import side by side into the same captures folder. Both give three pages
// numbered 1 to 3, so the page number alone cannot keep their file names distinct.
TEST_F(PdfSubmissionTest, TwoImportsAtOnceKeepTheirPagesApart) {
  Submission first, second;
  // The other thread writes second and this thread writes first, so the two imports share no
  // result object.
  std::thread other([&] { second = load_submission(fixture("three_pages.pdf")); });
  first = load_submission(fixture("animated.gif"));
  // Joined before second is read and before any ASSERT can return early: destroying a std::thread
  // that is still joinable ends the whole program.
  other.join();
  ASSERT_EQ(first.image_paths.size(), 3u);
  ASSERT_EQ(second.image_paths.size(), 3u);
  // A set merges equal paths, so three plus three entries give six only when the imports share no
  // name. The folder count after it shows that six separate files exist on disk too.
  std::set<fs::path> all(first.image_paths.begin(), first.image_paths.end());
  all.insert(second.image_paths.begin(), second.image_paths.end());
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(captured_files().size(), 6u);
  // Names alone would not reveal that one import wrote over the other's content, so the PDF pages
  // are also checked by colour.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(pixel_rgb(read_page(second.image_paths[i]), 10, 10), PDF_COLOURS[i]));
}

// What one spot of one written page must look like.
struct Probe {
  int page;  // from 1
  int x, y;
  Rgb colour;
};

// One input file and what its pages must look like. Size holds for all its pages, while the
// channel count is given for page 1 alone, since a file may mix grey and colour frames.
struct ImageCase {
  const char* file;
  std::size_t pages;
  int channels_of_first;
  int width, height;  // of every page
  std::vector<Probe> probes;
};

// What a transparent spot must turn into once the picture is flattened.
const Rgb WHITE = {255, 255, 255};

TEST_F(ImageSubmissionTest, EveryFrameBecomesAPageAsStoredAndFlattened) {
  // The GIF probes show that frames are built up on one another. Page 2 is blue at (45, 20), where
  // the patch lies, but still red at (55, 5), which comes from frame 1. Page 3 is green at (10,
  // 20), where the first two pages were white.
  const ImageCase cases[] = {
      // RGB, grey, RGB, then half transparent over white.
      {"four_frames.tiff",
       4,
       3,
       60,
       40,
       {{1, 30, 20, {220, 40, 40}},
        {2, 30, 20, {133, 133, 133}},
        {3, 30, 20, {40, 40, 220}},
        {4, 10, 20, WHITE},
        {4, 50, 20, {200, 200, 40}}}},
      // The second frame is a patch over the first, which is half transparent.
      {"animated.gif",
       3,
       3,
       60,
       40,
       {{1, 10, 20, WHITE},
        {1, 50, 5, {220, 30, 30}},
        {2, 10, 20, WHITE},
        {2, 45, 20, {30, 30, 220}},
        {2, 55, 5, {220, 30, 30}},
        {3, 10, 20, {30, 200, 30}}}},
      {"transparent.png", 1, 3, 60, 40, {{1, 10, 20, WHITE}, {1, 50, 20, {30, 30, 200}}}},
      {"grey.png", 1, 1, 60, 40, {{1, 30, 20, {90, 90, 90}}}},
      {"deep.png", 1, 1, 60, 40, {{1, 30, 20, {128, 128, 128}}}},
      {"picture.webp", 1, 3, 60, 40, {{1, 30, 20, {70, 140, 210}}}},
      {"picture.bmp", 1, 3, 60, 40, {{1, 30, 20, {210, 140, 70}}}},
      // EXIF says turn it; the page keeps the stored 80 x 20 pixels.
      {"rotated.jpg", 1, 3, 80, 20, {{1, 40, 10, {120, 60, 30}}}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Submission sub = load_submission(fixture(c.file));
    EXPECT_EQ(sub.kind, "image");
    EXPECT_EQ(sub.text, "");
    // Fatal because the probes index into pages by number; a short list must stop the test here.
    ASSERT_EQ(sub.image_paths.size(), c.pages);
    std::vector<cv::Mat> pages;
    for (std::size_t i = 0; i < c.pages; ++i) {
      EXPECT_EQ(page_number_in_name(sub.image_paths[i]), static_cast<int>(i) + 1) << sub.image_paths[i];
      pages.push_back(read_page(sub.image_paths[i]));
      EXPECT_EQ(pages.back().cols, c.width);
      EXPECT_EQ(pages.back().rows, c.height);
      // Pages must have 8 bits per channel whatever the input had.
      EXPECT_EQ(pages.back().depth(), CV_8U);
      // Four channels would mean that transparency was carried into the page instead of being
      // flattened.
      EXPECT_TRUE(pages.back().channels() == 1 || pages.back().channels() == 3);
    }
    EXPECT_EQ(pages[0].channels(), c.channels_of_first);
    for (const Probe& p : c.probes) {
      // Probe pages count from 1 and the vector from 0, so a probe for page 4 reads pages[3].
      const Rgb got = pixel_rgb(pages[static_cast<std::size_t>(p.page - 1)], p.x, p.y);
      EXPECT_TRUE(near(got, p.colour)) << "page " << p.page << " at " << p.x << "," << p.y << ": " << got[0] << " "
                                       << got[1] << " " << got[2];
    }
  }
}

// Covers what the table above cannot state, as it gives a channel count for page 1 alone: index 1,
// the grey second frame, keeps one channel, and index 3, the half transparent one, has three.
TEST_F(ImageSubmissionTest, TheGreyTiffFrameStaysGrey) {
  const Submission sub = load_submission(fixture("four_frames.tiff"));
  ASSERT_EQ(sub.image_paths.size(), 4u);
  EXPECT_EQ(read_page(sub.image_paths[1]).channels(), 1);
  EXPECT_EQ(read_page(sub.image_paths[3]).channels(), 3);
}

// Runs the Word text reader directly and returns its error text, so the test below can demand the
// same words from load_submission without copying them. The fixed text at the end marks a file
// that was read without error.
std::string word_reason(const fs::path& path) {
  try {
    (void)extract_docx_text(path);
  } catch (const GradingError& e) {
    return e.what();
  }
  return "(no failure)";
}

// A case passes when load_submission throws DocumentImportError with the listed message. Any other
// exception type leaves the test and fails it.
TEST_F(RefusedSubmissionTest, EachRefusalSaysWhyAndWritesNoPage) {
  struct Case {
    fs::path path;
    std::string message;  // the whole message, or its start when `prefix`
    bool prefix = false;
  };
  const Case cases[] = {
      {"", "That file doesn't exist any more."},
      {fixture("gone.pdf"), "That file doesn't exist any more."},
      {fixture("old.doc"),
       "That's the old .doc format, which can't be read directly. Open it in Word and save it as .docx (or export "
       "it as a PDF), then upload that."},
      {fixture("notes.txt"),
       "\"notes.txt\" isn't a file type this can grade. Upload a PDF, a .docx, or an image (JPG, PNG, TIFF\u2026)."},
      {fixture("encrypted.pdf"), "Couldn't open that PDF: the document needs a password"},
      {fixture("damaged.pdf"), DAMAGED_PDF_MESSAGE},
      {fixture("empty.pdf"), DAMAGED_PDF_MESSAGE},
      {fixture("no_pages.pdf"), "That PDF has no pages in it."},
      {fixture("truncated.png"), "Couldn't read that image: ", true},
      {fixture("truncated.jpg"), "Couldn't read that image: the JPEG file is cut short"},
      // The Word reader's own reasons, unchanged.
      {fixture("not_a_zip.docx"), word_reason(fixture("not_a_zip.docx"))},
      {fixture("empty.docx"), word_reason(fixture("empty.docx"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      (void)load_submission(c.path);
      // Not fatal, so the remaining cases still run after one file is wrongly accepted.
      ADD_FAILURE() << "no failure";
    } catch (const DocumentImportError& e) {
      const std::string message = e.what();
      if (c.prefix) {
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // The message must go on after the colon: the exact reason is left open here, but it may
        // not be absent.
        EXPECT_GT(message.size(), c.message.size()) << "no reason given";
      } else {
        EXPECT_EQ(message, c.message);
      }
    }
    // Checked after each case, so a stray page is reported under the file that caused it.
    EXPECT_TRUE(captured_files().empty());
  }
  // Guards the two expected values taken from word_reason. Without this, a reader that accepted
  // those files would turn the expected message into "(no failure)" and the cause would be harder
  // to see.
  EXPECT_NE(word_reason(fixture("empty.docx")), "(no failure)");
  EXPECT_NE(word_reason(fixture("not_a_zip.docx")), "(no failure)");
}

// The last extension decides, whatever its case: "a.PDF" passes, "a.pdf.zip" is refused as a zip,
// and "pdf" is refused because it has no dot and so no extension.
TEST(SubmissionTypes, SupportedByLowerCasedExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"a.pdf", true},  {"a.PDF", true},      {"scan.Tiff", true}, {"b.docx", true}, {"c.gif", true},
      {"c.webp", true}, {"c.jpeg", true},     {"c.bmp", true},     {"a.doc", false}, {"a.txt", false},
      {"pdf", false},   {"a.pdf.zip", false}, {"", false},
  };
  for (const auto& [name, supported] : cases) EXPECT_EQ(is_supported(name), supported) << name;
}

TEST(SubmissionTypes, PickerFiltersOfferExactlyTheAcceptedExtensions) {
  using submission::FILE_PICKER_TYPES;
  // Fatal because the checks below index entries 0 to 4.
  ASSERT_EQ(FILE_PICKER_TYPES.size(), 5u);
  auto patterns = [](const std::vector<std::string>& exts) {
    std::set<std::string> out;
    for (const auto& e : exts) out.insert("*" + e);
    return out;
  };
  // Cuts a filter string at its spaces. Both sides are compared as sets, so the order of the
  // patterns does not matter.
  auto split = [](const std::string& s) {
    std::set<std::string> out;
    std::size_t at = 0;
    while (at < s.size()) {
      // For the last pattern find returns npos, which std::min turns into the string's length.
      // With "*.a *.b", the first round takes positions 0 to 3 and sets at to 4; the second takes
      // 4 to 7 and sets at to 8, which ends the loop.
      const std::size_t end = std::min(s.find(' ', at), s.size());
      out.insert(s.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  // The combined filter is rebuilt from the three extension lists, so an extension added to one of
  // them but not to the picker, or the other way round, fails here.
  std::set<std::string> all = patterns(submission::PDF_EXTENSIONS);
  for (const auto& p : patterns(submission::WORD_EXTENSIONS)) all.insert(p);
  for (const auto& p : patterns(submission::IMAGE_EXTENSIONS)) all.insert(p);
  EXPECT_EQ(split(FILE_PICKER_TYPES[0].second), all);
  EXPECT_EQ(split(FILE_PICKER_TYPES[1].second), patterns(submission::PDF_EXTENSIONS));
  EXPECT_EQ(split(FILE_PICKER_TYPES[2].second), patterns(submission::WORD_EXTENSIONS));
  EXPECT_EQ(split(FILE_PICKER_TYPES[3].second), patterns(submission::IMAGE_EXTENSIONS));
  EXPECT_EQ(FILE_PICKER_TYPES[4], (std::pair<std::string, std::string>{"All files", "*.*"}));
  EXPECT_EQ(FILE_PICKER_TYPES[0].first, "All supported files");
  EXPECT_EQ(FILE_PICKER_TYPES[3].first, "Images");
}

}  // namespace
}  // namespace penrova::testing
