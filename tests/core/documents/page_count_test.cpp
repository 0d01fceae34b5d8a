// Pages counted before anything is read into pages: what a file would cost is
// known from its structure, and counting writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/documents/pdf_fixtures.h"
#include "core/documents/submission_fixture.h"
#include "penrova/documents/image_frames.h"
#include "penrova/documents/page_count.h"
#include "support/test_support.h"

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;
using PageCountTest = SubmissionTest;
using submission::count_source_pages;

TEST_F(PageCountTest, PdfPagesGifFramesAndWordPicturesAreCountedWithoutWritingAPage) {
  TempDir dir;
  // 1,000 empty pages: a few kilobytes that would be 1,000 renders.
  const fs::path many = dir.path() / "many.pdf";
  spit(many, pdf_bytes(std::vector<std::string>(1000, "")));
  const fs::path pictures = dir.path() / "pictures.docx";
  spit(pictures, zip_bytes({{"word/document.xml", "<w:document/>"},
                            {"word/media/image1.png", "x"},
                            {"word/media/image2.JPG", "x"},
                            {"word/media/notes.xml", "x"},
                            {"word/other/image3.png", "x"}}));
  const fs::path broken = dir.path() / "broken.pdf";
  spit(broken, "%PDF-1.4 nothing more");
  const fs::path text = dir.path() / "notes.txt";
  spit(text, "hello");
  struct Case {
    fs::path path;
    std::optional<int> pages;
  };
  // The picture document shows twelve and holds two more it never shows: both are read as pages.
  const Case cases[] = {
      {fixture("three_pages.pdf"), 3},
      {many, 1000},
      {fixture("animated.gif"), 3},
      {fixture("four_frames.tiff"), 4},
      {fixture("twelve_pictures.docx"), 14},
      {pictures, 2},
      {broken, std::nullopt},
      {text, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    EXPECT_EQ(count_source_pages(c.path), c.pages);
  }
  EXPECT_TRUE(captured_files().empty());
}

TEST(TiffPageCount, FollowsTheDirectoryChainInBothByteOrdersAndStopsOnALoop) {
  using submission::count_tiff_pages;
  // Three empty directories at 8, 14 and 20, each pointing at the next.
  const std::string little(
      "II*\0\x08\0\0\0"
      "\0\0\x0e\0\0\0"
      "\0\0\x14\0\0\0"
      "\0\0\0\0\0\0",
      26);
  const std::string big(
      "MM\0*\0\0\0\x08"
      "\0\0\0\0\0\x0e"
      "\0\0\0\0\0\0",
      20);
  const std::string loop(
      "II*\0\x08\0\0\0"
      "\0\0\x08\0\0\0",
      14);
  EXPECT_EQ(count_tiff_pages(little), 3);
  EXPECT_EQ(count_tiff_pages(big), 2);
  EXPECT_LE(count_tiff_pages(loop), 2);
  EXPECT_GE(count_tiff_pages(loop), 1);
  EXPECT_EQ(count_tiff_pages("not a tiff"), 0);
  EXPECT_EQ(count_tiff_pages(little.substr(0, 9)), 0);
}

TEST_F(PageCountTest, GifFramesAreCountedAndDamageRefused) {
  const std::string gif = slurp(fixture("animated.gif"));
  EXPECT_EQ(submission::count_gif_frames(gif), 3);
  EXPECT_THROW(submission::count_gif_frames(gif.substr(0, gif.size() / 2)), submission::ImageDecodeError);
  EXPECT_THROW(submission::count_gif_frames("GIF89a"), submission::ImageDecodeError);
}

}  // namespace
}  // namespace penrova::testing
