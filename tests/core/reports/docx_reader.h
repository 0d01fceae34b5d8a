// A small reader of the documents our writer produces, so tests can check
// what a report holds run by run without going through the writer's own code.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace penrova::testing {

struct ReadRun {
  std::string text;
  bool bold = false, italic = false, strike = false;
  std::string color;  // "C00000", empty when unset
  int half_points = 0;
  bool page_break = false;
};

struct ReadParagraph {
  std::string style;  // style id, empty for Normal
  std::string align;
  std::string line;    // w:line of w:spacing, empty when unset
  std::string before;  // w:before
  std::string after;   // w:after
  std::vector<ReadRun> runs;
  std::string text() const;
};

struct ReadTable {
  std::string style;
  std::vector<std::vector<std::string>> rows;  // cell texts
};

struct ReadBlock {
  bool is_table = false;
  ReadParagraph paragraph;
  ReadTable table;
};

struct ReadDocx {
  std::map<std::string, std::string> parts;  // name -> bytes
  std::vector<ReadBlock> blocks;
  std::vector<ReadParagraph> paragraphs() const;
  std::vector<ReadTable> tables() const;
};

/// Unpacks a .docx and reads its body; fails the calling test on a broken package.
ReadDocx read_docx_bytes(const std::string& bytes);
ReadDocx read_docx(const std::filesystem::path& path);

}  // namespace penrova::testing
