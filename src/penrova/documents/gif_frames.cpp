// Animated GIFs through giflib (the OpenCV build we ship reads no GIF).
// Frames are read record by record so a hostile file's claimed sizes are
// checked before anything is allocated for them.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "penrova/documents/image_frames.h"

namespace penrova::submission {
namespace {

// Far beyond any scan or photo, small enough to decode in memory.
constexpr long long MAX_FRAME_PIXELS = 50'000'000;
// Every returned frame is a full canvas of 4 bytes a pixel, so this bounds the frames of one file
// to about 400 MB together.
constexpr long long MAX_TOTAL_PIXELS = 100'000'000;

// A read position over bytes owned by the caller. The string must outlive the giflib handle that
// reads through this, and at stays within bytes.size().
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};

// The input callback giflib calls. It hands over at most what is left, and the short count at the
// end of the data is how giflib learns that the file stops early. A negative request is treated as
// zero.
int read_bytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// Lets unique_ptr close the handle on every way out, including the exceptions thrown halfway
// through a file. The close error is dropped, since nothing is left to do with it.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// GifErrorString returns null for a code it doesn't know, hence the fallback text.
[[noreturn]] void damaged(int code) {
  const char* reason = GifErrorString(code);
  throw ImageDecodeError(std::string("the GIF is damaged (") + (reason ? reason : "unknown error") + ")");
}

// One frame's colour indexes, rows in display order.
std::vector<GifByteType> read_indexes(GifFileType* gif, int width, int height) {
  // The caller must have checked width and height first, because their product is allocated here.
  std::vector<GifByteType> indexes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  auto row = [&](int y) {
    if (DGifGetLine(gif, indexes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width) !=
        GIF_OK)
      damaged(gif->Error);
  };
  // An interlaced GIF stores its rows in four passes. For a height of 10 they arrive as 0, 8, then
  // 4, then 2, 6, then 1, 3, 5, 7, 9; each is written straight to its display row.
  if (gif->Image.Interlace) {
    constexpr int START[] = {0, 4, 2, 1};
    constexpr int STEP[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = START[pass]; y < height; y += STEP[pass]) row(y);
  } else {
    for (int y = 0; y < height; ++y) row(y);
  }
  return indexes;
}

// Draws one frame onto the canvas at its own offset, clipping what falls outside. A skipped pixel
// keeps what earlier frames left there, which is how a partial frame builds on the previous
// picture.
void paint(cv::Mat& canvas, const std::vector<GifByteType>& indexes, const GifImageDesc& desc,
           const ColorMapObject& map, int transparent) {
  for (int y = 0; y < desc.Height; ++y) {
    const int cy = desc.Top + y;
    if (cy < 0 || cy >= canvas.rows) continue;
    auto* out = canvas.ptr<cv::Vec4b>(cy);
    for (int x = 0; x < desc.Width; ++x) {
      const int cx = desc.Left + x;
      const int index = indexes[static_cast<std::size_t>(y) * static_cast<std::size_t>(desc.Width) + x];
      // With no transparent colour set, transparent is -1 and matches no index. An index beyond
      // the colour table is skipped, so Colors is not read past its end.
      if (cx < 0 || cx >= canvas.cols || index == transparent || index >= map.ColorCount) continue;
      const GifColorType& c = map.Colors[index];
      out[cx] = cv::Vec4b(c.Blue, c.Green, c.Red, 255);
    }
  }
}

// Makes the frame's rectangle transparent again. It is cut to the canvas first, because OpenCV
// throws on a region that reaches outside the image.
void clear_rect(cv::Mat& canvas, const GifImageDesc& desc) {
  const cv::Rect area =
      cv::Rect(desc.Left, desc.Top, desc.Width, desc.Height) & cv::Rect(0, 0, canvas.cols, canvas.rows);
  if (area.area() > 0) canvas(area).setTo(cv::Scalar(0, 0, 0, 0));
}

}  // namespace

// Walks the records up to the terminator, and a file that ends before it is reported as damaged.
// Frame sizes are not checked here, so a file can be counted and still be refused by
// decode_gif_frames.
int count_gif_frames(const std::string& bytes) {
  Reader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) damaged(error);
  int frames = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) damaged(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) break;
    GifByteType* block = nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) damaged(gif->Error);
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) damaged(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) damaged(gif->Error);
    ++frames;
    // The compressed pixels are stepped over, never decoded.
    int size = 0;
    if (DGifGetCode(gif.get(), &size, &block) != GIF_OK) damaged(gif->Error);
    while (block)
      if (DGifGetCodeNext(gif.get(), &block) != GIF_OK) damaged(gif->Error);
  }
  return frames;
}

// Keeps one canvas across the whole file: each frame is painted on it, copied out, and then the
// canvas is prepared for the next frame as the disposal mode asks.
std::vector<cv::Mat> decode_gif_frames(const std::string& bytes, bool first_only) {
  Reader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) damaged(error);

  std::vector<cv::Mat> frames;
  cv::Mat canvas;
  long long total = 0;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) damaged(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) damaged(gif->Error);
      // The block starts with its own length, and the data follows from block + 1. The length is
      // checked so that the four control bytes are really there.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &control);
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) damaged(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) damaged(gif->Error);
    const GifImageDesc desc = gif->Image;
    // Widened before multiplying: two 16-bit sides of 65535 give 4,294,836,225, too much for an
    // int.
    const long long area = static_cast<long long>(desc.Width) * desc.Height;
    if (desc.Width <= 0 || desc.Height <= 0 || area > MAX_FRAME_PIXELS)
      throw ImageDecodeError("the GIF has a frame of an impossible size");
    if (canvas.empty()) {
      // Some writers leave the screen size at zero; the first frame then sets it.
      int width = gif->SWidth > 0 ? gif->SWidth : desc.Left + desc.Width;
      int height = gif->SHeight > 0 ? gif->SHeight : desc.Top + desc.Height;
      if (static_cast<long long>(width) * height > MAX_FRAME_PIXELS)
        throw ImageDecodeError("the GIF is too large to read");
      canvas = cv::Mat(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    }
    // Added before this frame is decoded, and by canvas size, since even a tiny frame yields a
    // full copy. A 1000 x 1000 canvas allows 100 frames.
    total += static_cast<long long>(canvas.cols) * canvas.rows;
    if (total > MAX_TOTAL_PIXELS) throw ImageDecodeError("the GIF has too many frames to read");

    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    const std::vector<GifByteType> indexes = read_indexes(gif.get(), desc.Width, desc.Height);
    if (!map) throw ImageDecodeError("the GIF has no colour table");
    // paint works in place, so the earlier picture must be copied beforehand if it has to come
    // back.
    const cv::Mat before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas.clone() : cv::Mat();
    paint(canvas, indexes, desc, *map, control.TransparentColor);
    // A cv::Mat assignment shares pixels; without the clone, later frames would paint over those
    // already returned.
    frames.push_back(canvas.clone());
    if (first_only) break;
    // Disposal comes after the copy, so it changes what the next frame is drawn on and not the
    // frame just returned.
    if (control.DisposalMode == DISPOSE_BACKGROUND) clear_rect(canvas, desc);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
    // A control block applies to one image only; its transparency and disposal must not carry over
    // to the next.
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (frames.empty()) throw ImageDecodeError("the GIF has no pictures in it");
  return frames;
}

}  // namespace penrova::submission
