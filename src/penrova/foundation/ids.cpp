/*
 * Builds identifiers by drawing bytes from one source, the platform's secure one unless an
 * override is set, and writing them as lower-case hex. They all draw through random_bytes, so a
 * failing secure source ends in an exception and no identifier is returned.
 */
#include "penrova/foundation/ids.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/platform.h"

namespace penrova {
namespace {
std::mutex g_mutex;
std::function<void(std::uint8_t*, std::size_t)> g_source;
}  // namespace

void random_bytes(std::uint8_t* out, std::size_t n) {
  std::function<void(std::uint8_t*, std::size_t)> source;
  {
    std::lock_guard lock(g_mutex);
    source = g_source;
  }
  if (source) {
    source(out, n);
    return;
  }
  if (!platform::secure_random(out, n)) throw std::runtime_error("The system's secure random source failed.");
}

std::string random_hex(std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  // Rounds up for an odd n: 5 digits draw 3 bytes, and the low half of the last is left unused.
  std::vector<std::uint8_t> bytes((n + 1) / 2);
  random_bytes(bytes.data(), bytes.size());
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i / 2];
    out += digits[(i % 2 == 0) ? (b >> 4) : (b & 0x0F)];
  }
  return out;
}

std::string new_uuid4() {
  std::uint8_t b[16];
  random_bytes(b, sizeof b);
  // The high half of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
  // variant, so its first digit is 8, 9, a or b.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

std::string new_record_id() { return new_uuid4().substr(0, 8); }

std::string new_history_id() { return clock::compact_local(clock::now()) + "_" + random_hex(6); }

void set_random_source_for_tests(std::function<void(std::uint8_t*, std::size_t)> source) {
  std::lock_guard lock(g_mutex);
  g_source = std::move(source);
}

}  // namespace penrova
