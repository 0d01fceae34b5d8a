// Page thumbnails of the History page: decoded and scaled on a background
// job, then kept, so an entry shown again costs no decode at all.
#pragma once

#include <QImage>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace penrova::ui {

/// One page of an entry as a background look found it.
struct PageThumbnail {
  std::string path;
  bool exists = false;
  QImage image;  // scaled into the box; null when the file can't be decoded
};

/// Scaled thumbnails by (page path, box side). Lives on the UI thread.
class ThumbnailCache {
 public:
  /// The thumbnail kept for the page, or nullopt when it was never decoded
  /// (a kept null image: the file could not be decoded).
  std::optional<QImage> find(const std::string& path, int box) const;
  void insert(const std::string& path, int box, QImage image);
  std::size_t size() const { return images_.size(); }

 private:
  std::map<std::pair<std::string, int>, QImage> images_;
};

/// Which of `paths` exist, and for those not in `known` (the paths already
/// cached), the decoded image scaled to fit a `box`-pixel square, keeping
/// its aspect ratio. Reads files: run it on a background job.
std::vector<PageThumbnail> load_thumbnails(const std::vector<std::string>& paths, const std::vector<std::string>& known,
                                           int box);

}  // namespace penrova::ui
