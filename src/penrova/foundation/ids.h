// Identifiers from a secure random source (injectable for tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace penrova {

/// `n` lower-case hexadecimal digits of secure randomness.
std::string random_hex(std::size_t n);

/// Fills `out` with secure random bytes; throws std::runtime_error on failure.
void random_bytes(std::uint8_t* out, std::size_t n);

/// A random version-4 UUID in its canonical text form.
std::string new_uuid4();

/// Rubric, answer-key, class, grade-level and queue-item identifiers: the first
/// 8 characters of a random version-4 UUID (8 lower-case hex digits).
std::string new_record_id();

/// History identifiers: local YYYYMMDD_HHMMSS, an underscore, 6 hex digits.
std::string new_history_id();

/// Replaces the random source (nullptr restores the secure one).
void set_random_source_for_tests(std::function<void(std::uint8_t*, std::size_t)> source);

}  // namespace penrova
