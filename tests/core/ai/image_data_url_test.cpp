// Page images as data URLs: the size bound, the media type and the bytes sent.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "penrova/ai/model_client.h"
#include "penrova/foundation/atomic_file.h"
#include "support/test_support.h"

namespace penrova {
namespace {

// Writes noise images of known size to a temporary directory, turns each into a data URL and takes
// the URL apart again to check its label, its pixel size and whether the file's own bytes were
// sent. split() cuts the URL at the base64 marker and hands the rest to base64_decode, whose bytes
// decoded_size then opens as an image. Files that are not images are compared as plain bytes,
// since there is nothing to decode.
std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  EXPECT_GE(n, 0);
  std::size_t padding = 0;
  // EVP_DecodeBlock counts each '=' as a zero byte in its result. "QQ==" returns 3 with a padding
  // of 2, which leaves the one real byte. The length check keeps an empty payload from being
  // indexed.
  if (text.size() >= 2 && text[text.size() - 1] == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<std::size_t>(std::max(n, 0)) - padding);
  return out;
}

struct DataUrl {
  std::string media_type;
  std::string bytes;
};

DataUrl split(const std::string& url) {
  const std::string marker = ";base64,";
  EXPECT_TRUE(url.starts_with("data:"));
  const auto at = url.find(marker);
  EXPECT_NE(at, std::string::npos);
  // "data:" is 5 characters long. In "data:image/png;base64,AAAA" the marker is at 14, so 9
  // characters from position 5 give "image/png".
  return {url.substr(5, at - 5), base64_decode(url.substr(at + marker.size()))};
}

// A photograph-like image with detail everywhere, so codecs do real work.
cv::Mat test_image(int width, int height) {
  // cv::Mat takes rows before columns, so the height comes first, the reverse of cv::Size.
  cv::Mat image(height, width, CV_8UC3);
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
  return image;
}

std::filesystem::path write_image(const std::filesystem::path& dir, const std::string& name, int width, int height) {
  const auto path = dir / name;
  // imwrite picks the codec from the file extension, so the name alone decides the format on disk.
  EXPECT_TRUE(cv::imwrite(path.string(), test_image(width, height)));
  return path;
}

cv::Size decoded_size(const std::string& bytes) {
  cv::Mat m = cv::imdecode(
      cv::_InputArray(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())), cv::IMREAD_COLOR);
  return m.size();
}

TEST(ImageDataUrl, BoundsSizeAndKeepsSmallImagesAsTheyAre) {
  penrova::testing::TempDir dir;
  struct Case {
    std::string name;
    int width, height;
    std::string media_type;
    cv::Size sent_size;
    bool sent_unchanged;  // the file's own bytes
  };
  // The longer edge is bounded at 2560 and the other follows in proportion, rounded: 2000 * 2560 /
  // 3000 = 1706.7 gives 1707, and 1200 * 2560 / 2600 = 1181.5 gives 1182. An edge of exactly 2560
  // is left alone. A PNG that has to be resized goes out as JPEG.
  const Case cases[] = {
      {"photo.jpg", 4000, 3000, "image/jpeg", {2560, 1920}, false},
      {"scan.png", 2000, 1500, "image/png", {2000, 1500}, true},
      {"wide.PNG", 3000, 2000, "image/jpeg", {2560, 1707}, false},
      {"tall.jpeg", 1200, 2600, "image/jpeg", {1182, 2560}, false},
      {"edge.jpg", 2560, 1000, "image/jpeg", {2560, 1000}, true},
      {"small.bmp", 300, 200, "image/jpeg", {300, 200}, false},  // re-encoded, not labelled JPEG over BMP bytes
      {"small.tiff", 300, 200, "image/jpeg", {300, 200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write_image(dir.path(), c.name, c.width, c.height);
    const DataUrl url = split(image_to_data_url(path));
    EXPECT_EQ(url.media_type, c.media_type);
    EXPECT_EQ(decoded_size(url.bytes), c.sent_size);
    EXPECT_EQ(url.bytes == penrova::testing::slurp(path), c.sent_unchanged);
    if (!c.sent_unchanged) {
      EXPECT_TRUE(url.bytes.starts_with("\xFF\xD8\xFF")) << "a JPEG stream";
    }
  }
}

// A file that cannot be decoded still yields a URL, labelled by its extension: .png keeps
// image/png, while .gif falls back to image/jpeg. Only a file that cannot be read at all throws.
TEST(ImageDataUrl, UnreadableImagesAreSentAsTheirBytes) {
  penrova::testing::TempDir dir;
  // These are 23 bytes, seven groups of three and two left over, so the expected base64 has 32
  // characters and ends in a single '='.
  const std::string junk = "not an image at all \x01\x02\x03";
  penrova::testing::spit(dir.path() / "junk.png", junk);
  penrova::testing::spit(dir.path() / "junk.gif", junk);
  penrova::testing::spit(dir.path() / "empty.jpg", "");
  EXPECT_EQ(image_to_data_url(dir.path() / "junk.png"), "data:image/png;base64,bm90IGFuIGltYWdlIGF0IGFsbCABAgM=");
  EXPECT_EQ(split(image_to_data_url(dir.path() / "junk.gif")).bytes, junk);
  EXPECT_EQ(split(image_to_data_url(dir.path() / "junk.gif")).media_type, "image/jpeg");
  EXPECT_EQ(image_to_data_url(dir.path() / "empty.jpg"), "data:image/jpeg;base64,");
  EXPECT_THROW(image_to_data_url(dir.path() / "missing.jpg"), FileError);
}

}  // namespace
}  // namespace penrova
