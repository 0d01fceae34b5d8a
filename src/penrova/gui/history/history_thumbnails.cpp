/*
 * Checks which page files exist, decodes them to small images and keeps the results by path and
 * size. load_thumbnails works from its arguments alone and never touches a ThumbnailCache: the
 * caller passes in the paths already kept and inserts the new images afterwards.
 */
#include "penrova/gui/history/history_thumbnails.h"

#include <QImageReader>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "penrova/foundation/paths.h"
#include "penrova/gui/design/qt_convert.h"

namespace penrova::ui {

std::optional<QImage> ThumbnailCache::find(const std::string& path, int box) const {
  const auto found = images_.find({path, box});
  if (found == images_.end()) return std::nullopt;
  return found->second;
}

void ThumbnailCache::insert(const std::string& path, int box, QImage image) { images_[{path, box}] = std::move(image); }

namespace {

QImage decode_scaled(const std::string& path, int box) {
  QImageReader reader(qstr(path));
  reader.setAutoTransform(true);
  // A JPEG decodes straight at a reduced size when asked for one, which is
  // most of the cost of a thumbnail of a full-size photo.
  const QSize full = reader.size();
  // Smaller images are not enlarged. A 4000 by 3000 photo with a box of 200 is read at 200 by 150,
  // and still fits if its orientation turns it, as the box is square.
  if (full.isValid() && (full.width() > box || full.height() > box))
    reader.setScaledSize(full.scaled(box, box, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Catches images whose size the reader could not tell beforehand.
  if (image.width() > box || image.height() > box)
    image = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

std::vector<PageThumbnail> load_thumbnails(const std::vector<std::string>& paths, const std::vector<std::string>& known,
                                           int box) {
  std::vector<PageThumbnail> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    PageThumbnail page{path, false, {}};
    std::error_code error;
    // With the error code, a failed look counts as a missing file and throws nothing.
    page.exists = !path.empty() && std::filesystem::is_regular_file(utf8_to_path(path), error);
    if (page.exists && std::find(known.begin(), known.end(), path) == known.end())
      page.image = decode_scaled(path, box);
    out.push_back(std::move(page));
  }
  return out;
}

}  // namespace penrova::ui
