// Documents that are small files but enormous once read: Word text of
// hundreds of megabytes, pictures of billions of pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/documents/submission_fixture.h"
#include "penrova/cvio/cvio.h"
#include "penrova/cvio/image_header.h"
#include "penrova/documents/document_text.h"
#include "penrova/documents/submission.h"
#include "penrova/foundation/text.h"

namespace penrova::testing {
namespace {
namespace fs = std::filesystem;

// Feeds the readers documents that are small on disk but claim or unfold into far more, and checks
// that the work stays bounded. Word text is cut at a fixed number of characters with a note of
// what was left out, while pictures are refused from what their headers and TIFF fields declare,
// before any pixels are decoded. The limits are checked both on the low-level functions and
// through load_submission, where a refusal must arrive as a DocumentImportError and leave no
// captured file behind. Hostile files are made by writing header bytes by hand or by altering one
// field of a valid file.
std::string paragraphs(int count, std::size_t chars) {
  std::string body;
  for (int i = 0; i < count; ++i) body += "<w:p><w:r><w:t>" + std::string(chars, 'a') + "</w:t></w:r></w:p>";
  return body;
}

TEST(DocumentText, IsCutAtItsBoundAndSaysHowMuchWasLeftOut) {
  TempDir dir;
  spit(dir.path() / "long.docx", docx_with_body(paragraphs(400, 1000)));
  const std::string text = extract_docx_text(dir.path() / "long.docx");
  const std::string note =
      "\n\n[Only the first 300000 characters of this document were read; the remaining 100399 "
      "were left out.]";  // 400 x 1000 letters and 399 line breaks
  // The min keeps the start position from going below zero when the text is shorter than 200
  // bytes.
  ASSERT_TRUE(text.ends_with(note)) << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
  const std::string kept = text.substr(0, text.size() - note.size());
  // The note is added on top of the bound: what precedes it is exactly the permitted number of
  // characters.
  EXPECT_EQ(text::length(kept), MAX_DOCUMENT_TEXT_CHARS);
  EXPECT_TRUE(kept.starts_with(std::string(1000, 'a') + "\n" + std::string(1000, 'a')));

  // Just within the bound: whole, with no note.
  spit(dir.path() / "fits.docx", docx_with_body(paragraphs(3, 99999)));
  // 3 x 99999 letters and 2 line breaks make 299999 characters, one below the bound.
  const std::string fits = extract_docx_text(dir.path() / "fits.docx");
  EXPECT_EQ(fits.size(), 3u * 99999 + 2);
  // The paragraphs contain nothing but the letter a, so a bracket could come only from the note.
  EXPECT_EQ(fits.find('['), std::string::npos);
}

using OversizedSubmissionTest = SubmissionTest;

TEST_F(OversizedSubmissionTest, ATypedPaperOfTooMuchTextIsGradedFromItsBoundedStart) {
  const fs::path path = app_.path() / "huge.docx";
  spit(path, docx_with_body(paragraphs(2, 200000)));
  const Submission sub = load_submission(path);
  EXPECT_EQ(sub.kind, "docx-text");
  // The extra 200 leaves room for the note. The whole text is 2 x 200000 letters and one line
  // break, so 400001 - 300000 = 100001 characters are left out.
  EXPECT_LT(sub.text.size(), MAX_DOCUMENT_TEXT_CHARS + 200);
  EXPECT_TRUE(sub.text.ends_with("the remaining 100001 were left out.]")) << sub.text.substr(sub.text.size() - 100);
}

// A PNG header declaring `width` x `height` grey pixels, with no pixels after it.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the leading zero bytes, which would otherwise end the literal. 0x0d
  // is 13, the size of the header data: two 4-byte dimensions and five single bytes.
  bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
  // PNG stores numbers with the highest byte first: 30000 is 0x7530 and is written as 00 00 75 30.
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  // Eight bits a sample, grey, and zero for the remaining settings. The checksum is left as zeros
  // and not computed, so the declared size has to be readable without it.
  bytes += std::string("\x08\x00\x00\x00\x00", 5) + std::string("\0\0\0\0", 4);
  return bytes;
}

TEST_F(OversizedSubmissionTest, APictureOfTooManyPixelsIsRefusedBeforeItIsDecoded) {
  // A real 8000 x 8000 grey PNG (64 million pixels, a few hundred KB) and a
  // bare header claiming 30,000 x 30,000 (2.7 GB once decoded).
  std::vector<unsigned char> png;
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(8000, 8000, CV_8UC1, cv::Scalar(255)), png));
  spit(app_.path() / "big.png", std::string(png.begin(), png.end()));
  spit(app_.path() / "bomb.png", png_header_only(30000, 30000));
  struct Case {
    const char* file;
    const char* size;
  };
  for (const Case c : {Case{"big.png", "8000 x 8000"}, Case{"bomb.png", "30000 x 30000"}}) {
    SCOPED_TRACE(c.file);
    try {
      (void)load_submission(app_.path() / c.file);
      ADD_FAILURE() << "accepted";
    } catch (const DocumentImportError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Couldn't read that image: the picture is ") + c.size +
                                           " pixels, more than the 62 million a page can have. Save or scan it at a "
                                           "lower resolution and try again.");
    }
    // A refused picture must leave nothing behind among the captured files.
    EXPECT_TRUE(captured_files().empty());
  }
  // A page within the bound is still read.
  ASSERT_TRUE(cv::imencode(".png", cv::Mat(6000, 6000, CV_8UC1, cv::Scalar(255)), png));
  spit(app_.path() / "fits.png", std::string(png.begin(), png.end()));
  EXPECT_EQ(load_submission(app_.path() / "fits.png").image_paths.size(), 1u);
}

// A classic little-endian TIFF with the value count of field `tag` in its first
// directory set to `count`.
std::string tiff_with_count(std::string tiff, std::uint16_t tag, std::uint32_t count) {
  auto u16 = [&tiff](std::size_t at) {
    // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise widen to a negative number and spoil the upper bits.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(tiff[at]) | static_cast<unsigned char>(tiff[at + 1])
                                                                                 << 8);
  };
  std::size_t ifd = 0;
  // Bytes 4 to 7 hold the offset of the first directory, lowest byte first, so they are gathered
  // from the last to the first: 08 00 00 00 gives 8.
  for (int i = 3; i >= 0; --i) ifd = ifd << 8 | static_cast<unsigned char>(tiff[4 + static_cast<std::size_t>(i)]);
  for (std::size_t e = 0; e < u16(ifd); ++e) {
    // A directory is a 2-byte number of entries followed by 12-byte entries. Each holds a 2-byte
    // tag, a 2-byte type, a 4-byte count and a 4-byte value or offset, so the count starts 4 bytes
    // into the entry.
    const std::size_t entry = ifd + 2 + 12 * e;
    if (u16(entry) != tag) continue;
    for (int i = 0; i < 4; ++i)
      tiff[entry + 4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i) & 0xFF);
    return tiff;
  }
  // Does not stop the caller, which gets the file back unchanged and with the test already marked
  // as failed.
  ADD_FAILURE() << "no field " << tag;
  return tiff;
}

TEST_F(OversizedSubmissionTest, ATiffWhoseFieldsClaimMoreThanTheFileHoldsIsRefusedBeforeItIsDecoded) {
  std::vector<unsigned char> encoded;
  ASSERT_TRUE(cv::imencode(".tiff", cv::Mat(40, 30, CV_8UC1, cv::Scalar(200)), encoded));
  const std::string tiff(encoded.begin(), encoded.end());
  // tiff_with_count reads lowest byte first and assumes the classic layout, so the encoder's
  // output is checked for that before it is altered.
  ASSERT_TRUE(tiff.starts_with(std::string_view("II*\0", 4)));
  EXPECT_TRUE(cvio::tiff_counts_fit(tiff));
  // Bytes that are not a TIFF pass this check; turning them away is left to the decoder.
  EXPECT_TRUE(cvio::tiff_counts_fit("not an image"));
  EXPECT_FALSE(cvio::decode(tiff, cvio::IMREAD_UNCHANGED).empty());
  // Strip offsets said to be a billion values (4 GB) in a file of a few hundred bytes.
  const std::string hostile = tiff_with_count(tiff, 273, 1'073'741'825);
  EXPECT_FALSE(cvio::tiff_counts_fit(hostile));
  EXPECT_TRUE(cvio::decode(hostile, cvio::IMREAD_UNCHANGED).empty());
  EXPECT_TRUE(cvio::decode_frames(hostile, cvio::IMREAD_UNCHANGED).empty());
  spit(app_.path() / "hostile.tif", hostile);
  try {
    (void)load_submission(app_.path() / "hostile.tif");
    ADD_FAILURE() << "accepted";
  } catch (const DocumentImportError& e) {
    EXPECT_EQ(std::string(e.what()), "Couldn't read that image: the file is damaged or isn't an image");
  }
  EXPECT_TRUE(captured_files().empty());
}

TEST(DeclaredImageSize, IsReadFromEveryFormatsHeader) {
  // cv::Mat takes rows first, so this picture is 37 wide and 23 high; the unequal sides expose a
  // swap of the two.
  const cv::Mat image(23, 37, CV_8UC3, cv::Scalar(10, 20, 30));
  for (const char* ext : {".png", ".jpg", ".bmp", ".tiff", ".webp"}) {
    SCOPED_TRACE(ext);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(cv::imencode(ext, image, bytes));
    const auto size =
        cvio::declared_image_size(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 37);
    EXPECT_EQ(size->height, 23);
  }
  // A multi-page TIFF counts its largest page.
  TempDir dir;
  const fs::path tiff = dir.path() / "pages.tiff";
  // The largest page is in the middle, so reading just the first or the last page would give the
  // wrong answer.
  ASSERT_TRUE(cv::imwritemulti(tiff.string(), std::vector<cv::Mat>{cv::Mat(10, 10, CV_8UC1), cv::Mat(400, 300, CV_8UC1),
                                                                   cv::Mat(20, 20, CV_8UC1)}));
  const auto pages = cvio::declared_image_size(slurp(tiff));
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->pixels(), 300 * 400);

  // GIF stores its dimensions lowest byte first: 10 27 is 0x2710, or 10000, and 30 75 is 0x7530,
  // or 30000.
  EXPECT_EQ(cvio::declared_image_size(std::string("GIF89a\x10\x27\x30\x75", 10))->pixels(), 10000LL * 30000);
  // The product is about 1.8 x 10^19, beyond a signed 64-bit integer, and must still count as too
  // many pixels instead of wrapping to a small or negative number.
  EXPECT_TRUE(cvio::declares_too_many_pixels(png_header_only(0xFFFFFFFF, 0xFFFFFFFF)));
  EXPECT_FALSE(cvio::declared_image_size("not an image").has_value());
  // Twenty bytes are the 8-byte signature, the chunk length, the chunk name and the width; the
  // height is cut off, so no size may be reported.
  EXPECT_FALSE(cvio::declared_image_size(png_header_only(5, 5).substr(0, 20)).has_value());
}

}  // namespace
}  // namespace penrova::testing
