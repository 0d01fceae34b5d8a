// The arithmetic of card shadows: the levels, the margin a shadow bleeds
// into, size snapping, the image cache's policy and when a card redraws.
// GUI-free so every rule is tested without a display; ui/shadow turns the
// results into bitmaps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace penrova::shadow {

/// One shadow level. Sizes are in interface units.
struct Level {
  std::string_view name;
  int blur;    // Gaussian standard deviation
  int offset;  // downwards
  int spread;  // grows (or, negative, shrinks) the shadow's rectangle
  double alpha;
};

inline constexpr std::array<Level, 5> LEVELS = {{
    {"xs", 3, 1, 0, 0.055},
    {"sm", 6, 2, 0, 0.085},
    {"md", 12, 4, -1, 0.1},
    {"lg", 20, 8, -2, 0.1},
    {"xl", 30, 12, -4, 0.11},
}};

/// The level of that name; any other name reads as "md".
const Level& level_named(std::string_view name);

/// The room left around a card for its shadow: the whole part of
/// blur x 1.6 + offset + 4 (15 for "sm", 27 for an unknown name).
int padding_for(std::string_view level);

/// Rounds to the nearest multiple of 4, a tie going to the multiple of 8
/// (6 and 10 give 8), and never below 4. Nearby sizes then share a bitmap.
int snap_size(int pixels);

/// A widget scaling as cache keys and redraw checks compare it: 0, negative
/// or not a number reads as 1.0; otherwise in whole thousandths.
int scaling_millis(double scaling);
double effective_scaling(double scaling);

/// An sRGB colour.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb SHADOW_RGB{16, 24, 40};
inline constexpr Rgb SHADOW_RGB_DARK{0, 0, 0};

/// "#RRGGBB" (either case); nullopt for anything else.
std::optional<Rgb> parse_hex(std::string_view text);

/// A level's geometry in bitmap pixels at a widget scaling. At scaling 1 the
/// values are the level's own; otherwise they grow with the interface, as the
/// card's margin and corner radius do.
struct PixelGeometry {
  double sigma;
  int offset, spread, margin, radius;
  std::uint8_t mask_value;  // 255 x alpha, cut to a whole number
};
PixelGeometry pixel_geometry(const Level& level, int radius, double scaling);

/// The shadow's rectangle inside a bitmap of width x height, corners included
/// (right and bottom are the last covered column and row).
struct ShadowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  constexpr bool operator==(const ShadowRect&) const = default;
};
ShadowRect shadow_rect(int width, int height, const PixelGeometry& g);

/// What identifies a rendered shadow in the cache.
struct ShadowKey {
  int width = 0, height = 0;  // snapped
  int radius = 0;
  std::string level;
  int scaling = 1000;  // thousandths
  std::string base_light, base_dark;
  bool operator==(const ShadowKey&) const = default;
};
struct ShadowKeyHash {
  std::size_t operator()(const ShadowKey& key) const;
};

/// A bounded map that forgets the entry inserted first when full. A hit
/// does not refresh an entry: during a resize drag the sizes the drag passed
/// through age out in the order they were drawn.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FifoCache {
 public:
  explicit FifoCache(std::size_t capacity) : capacity_(capacity) {}

  const Value* find(const Key& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }

  /// Adds an entry (evicting the oldest when full); a key already held keeps
  /// its age and takes the new value.
  void insert(const Key& key, Value value) {
    if (auto it = entries_.find(key); it != entries_.end()) {
      it->second = std::move(value);
      return;
    }
    if (capacity_ == 0) return;
    if (order_.size() >= capacity_) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(key);
    entries_.emplace(key, std::move(value));
  }

  std::size_t size() const { return order_.size(); }
  std::size_t capacity() const { return capacity_; }
  void clear() {
    entries_.clear();
    order_.clear();
  }

 private:
  std::size_t capacity_;
  std::unordered_map<Key, Value, Hash> entries_;
  std::deque<Key> order_;
};

inline constexpr std::size_t SHADOW_CACHE_ENTRIES = 96;

/// The size a card's shadow is drawn at.
struct DrawSize {
  int width = 0, height = 0;  // snapped
  int scaling = 1000;         // thousandths
  constexpr bool operator==(const DrawSize&) const = default;
};

/// Decides whether a card's shadow needs drawing: not when its outer
/// container is too small to show one (below 2 x margin + 8 either way), and
/// not when the snapped size and scaling are those last drawn.
class RedrawGate {
 public:
  /// `margin` is in the same pixels as the size. Remembers what it returns.
  std::optional<DrawSize> next(int width, int height, double scaling, int margin);
  const std::optional<DrawSize>& last() const { return last_; }

 private:
  std::optional<DrawSize> last_;
};

inline constexpr int SHADOW_REDRAW_DELAY_MS = 70;

/// Trailing-edge debounce on an injected clock (milliseconds): every request
/// pushes the deadline to `delay` after it, so a resize drag redraws once,
/// when it pauses. The owner's timer only wakes it; fire() decides.
class Debounce {
 public:
  explicit Debounce(int delay_ms = SHADOW_REDRAW_DELAY_MS) : delay_(delay_ms) {}

  void request(std::int64_t now_ms) { due_ = now_ms + delay_; }
  void cancel() { due_.reset(); }
  bool pending() const { return due_.has_value(); }
  /// Milliseconds until due (0 when due or nothing is pending).
  int remaining(std::int64_t now_ms) const;
  /// True once, when a pending request has come due; it is then cleared.
  bool fire(std::int64_t now_ms);
  int delay() const { return delay_; }

 private:
  int delay_;
  std::optional<std::int64_t> due_;
};

}  // namespace penrova::shadow
