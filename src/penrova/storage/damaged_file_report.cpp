/*
 * Builds the text shown for a set-aside file. A list file gets the general message plus a summary
 * made by pattern matching on its first bytes, since a damaged file may no longer parse as JSON.
 * The settings file returns early with its own words, and its contents are not scanned.
 */
#include "penrova/storage/damaged_file_report.h"

#include <fstream>
#include <regex>
#include <set>
#include <vector>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

namespace {

constexpr std::size_t MAX_NAMES = 5;

std::string read_head(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(DAMAGED_SUMMARY_MAX_BYTES, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Shrinks the buffer to what was read; a file that cannot be opened gives an empty string.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string damaged_list_summary(const std::string& bytes) {
  // Each queued paper has a "created_at" and each file job an "added_at".
  static const std::regex stamp(R"re("(created_at|added_at)"\s*:)re");
  // A name with a backslash escape or over 80 bytes does not match and is left out.
  static const std::regex name(R"re("(source_name|file_name|detected_name_raw)"\s*:\s*"([^"\\]{1,80})")re");
  const auto count = std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), stamp), std::sregex_iterator());
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), name); it != std::sregex_iterator(); ++it) {
    // A damaged file may hold anything: what is shown stays valid text.
    const std::string found = text::make_valid_utf8((*it)[2].str());
    if (seen.insert(found).second) names.push_back(found);
    if (names.size() == MAX_NAMES) break;
  }
  if (count == 0 && names.empty()) return "";
  std::string out = "It still shows ";
  // Names can survive without any stamp, hence "some entries" when the count is 0.
  out += count > 0 ? "about " + std::to_string(count) + (count == 1 ? " entry" : " entries") : "some entries";
  if (!names.empty()) {
    out += ": ";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    // The scan stops at the fifth distinct name, so the dots mean the limit was reached, not that
    // a sixth was seen.
    if (seen.size() == MAX_NAMES) out += ", ...";
  }
  return out + ".";
}

std::string damaged_file_report(const SetAsideNotice& notice) {
  if (notice.file_name == "config.json")
    return "The settings file config.json was damaged and could not be read, so it was set aside as\n" +
           path_to_utf8(notice.kept_as) +
           "\nand the default settings are used: enter the API key and other settings again in Settings, or "
           "repair the file.";
  std::string text = set_aside_message(notice);
  const std::string held = damaged_list_summary(read_head(notice.kept_as));
  if (!held.empty()) text += "\n" + held;
  return text;
}

}  // namespace penrova
