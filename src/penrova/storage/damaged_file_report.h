// What the teacher is told about a file set aside at start-up (damaged_file.h):
// which file, where its bytes are now, and what could still be made out of it.
#pragma once

#include <cstddef>
#include <string>

#include "penrova/storage/damaged_file.h"

namespace penrova {

/// The most of a set-aside file read to say what it held.
inline constexpr std::size_t DAMAGED_SUMMARY_MAX_BYTES = 1u << 20;

/// "It still shows about 3 entries: Ann, Ben, quiz.pdf." for the bytes of a
/// damaged queue file (entries counted by their stamps, names taken from the
/// members that carry one); "" when nothing could be made out.
std::string damaged_list_summary(const std::string& bytes);

/// The box text for one notice: the settings file gets its own words (its
/// copy is kept and the defaults are used); a list file adds what it held,
/// read from where it was kept.
std::string damaged_file_report(const SetAsideNotice& notice);

}  // namespace penrova
