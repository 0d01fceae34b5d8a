/*
 * Unpacks a zipped workbook in memory and turns its XML parts into sheets of typed cells.
 * read_workbook drives the work: Package opens the archive, relationships tells which part plays
 * which role, and parse_xml loads each part for the readers. Shared strings and styles are loaded
 * before the sheets, because read_rows looks both up by index. Package borrows the caller's bytes
 * and keeps one running total of unpacked data across its reads. Problems found here leave as
 * XlsxReadError through fail.
 */
#include "penrova/xlsx/xlsx_reader.h"

#include <zip.h>

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "penrova/foundation/numbers.h"

namespace penrova::xlsx {
namespace {

// Encrypted workbooks are OLE compound files holding an "EncryptedPackage"
// stream (its directory entry name is UTF-16LE); so are old .xls files.
constexpr std::string_view COMPOUND_FILE_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The length is given because the text holds NUL bytes: 16 letters of two bytes each make 32.
// Built from the bare literal, the view would end after the first "E".
constexpr std::string_view ENCRYPTED_STREAM_NAME{"E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32};

[[noreturn]] void fail(const std::string& reason) { throw XlsxReadError(reason); }

struct ZipCloser {
  // Discarding drops the archive without writing anything back, which suits one opened read-only.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Drops a namespace prefix, so "x:row" and "row" both match "row". The view points into the node's
// document and must not outlive it.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Looks at direct children only and returns the first match. With no match it returns a null node,
// which pugixml treats as having no children, attributes or text, so callers can loop over the
// result unchecked.
pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  return {};
}

/// An attribute by local name (r:id and any other prefix alike).
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view n = a.name();
    const auto colon = n.find(':');
    if ((colon == std::string_view::npos ? n : n.substr(colon + 1)) == name) return a;
  }
  return {};
}

class Package {
 public:
  // Checks for the compound-file signature before trying the zip library, so that a protected or
  // old workbook gets advice the teacher can act on instead of a general zip error.
  explicit Package(const std::string& bytes) {
    if (bytes.empty()) fail("the file is empty");
    if (std::string_view(bytes).starts_with(COMPOUND_FILE_MAGIC)) {
      if (bytes.find(ENCRYPTED_STREAM_NAME) != std::string::npos)
        fail("it is protected with a password. Open it in Excel, remove the password, save it and try again.");
      fail("it is an old Excel 97-2003 (.xls) file. Open it in Excel and save it as an Excel workbook (.xlsx).");
    }
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer with the caller: the archive reads straight from
    // `bytes`, which must therefore outlive this Package.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) fail(zip_error_strerror(&error));
    archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive_) {
      // The archive takes over the source only when opening succeeds, so on failure it is released
      // here. The reason is copied before zip_error_fini because its text belongs to the error
      // object.
      zip_source_free(source);
      const std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      fail("it is not an Excel workbook (" + reason + ")");
    }
    zip_error_fini(&error);
  }

  /// The part's bytes; nullopt when absent. Reads at most MAX_PART_BYTES and
  /// MAX_UNPACKED_BYTES over the whole package, whatever the sizes claim.
  std::optional<std::string> read(const std::string& name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_.get(), name.c_str(), 0, &stat) != 0) return std::nullopt;
    // A declared size over the limit is refused before any unpacking. The declaration may be
    // missing or too low, so the loop below also counts the bytes that really arrive.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > MAX_PART_BYTES) too_large(name);
    zip_file_t* file = zip_fopen(archive_.get(), name.c_str(), 0);
    if (!file) fail("cannot read " + name + ": " + zip_strerror(archive_.get()));
    std::string out;
    char buffer[1 << 16];
    for (;;) {
      const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
      if (got < 0) {
        // Copied before the close, since the message belongs to the open file.
        const std::string reason = zip_file_strerror(file);
        zip_fclose(file);
        fail("cannot read " + name + ": " + reason);
      }
      if (got == 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
      unpacked_ += static_cast<std::size_t>(got);
      // Tested after each chunk of at most 65,536 bytes, so `out` can pass the part limit by no
      // more than one chunk before reading stops.
      if (out.size() > MAX_PART_BYTES || unpacked_ > MAX_UNPACKED_BYTES) {
        zip_fclose(file);
        too_large(name);
      }
    }
    zip_fclose(file);
    return out;
  }

 private:
  [[noreturn]] static void too_large(const std::string& name) {
    fail("its part " + name + " unpacks to more than a roster workbook ever holds, so it was not read");
  }

  ZipPtr archive_;
  // Summed over successive read calls and never reset; reading the same part twice counts it
  // twice.
  std::size_t unpacked_ = 0;
};

// parse_ws_pcdata keeps text made only of spaces, which the default parse would drop from a string
// item. load_buffer copies its input, so the document does not depend on `bytes` afterwards.
pugi::xml_document parse_xml(const std::string& bytes, const std::string& name) {
  pugi::xml_document doc;
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata))
    fail("its part " + name + " is damaged");
  return doc;
}

/// Joins a relationship target to the folder of the part that names it.
std::string resolve_target(const std::string& base_folder, std::string target) {
  // A leading slash means the target starts at the package root, so the base folder is ignored.
  if (!target.empty() && target.front() == '/') return target.substr(1);
  std::string path = base_folder;
  while (target.starts_with("../")) {
    target.erase(0, 3);
    // The search starts before the folder's own closing slash. From "xl/worksheets/",
    // "../styles.xml" cuts the path to "xl/" and gives "xl/styles.xml"; from "xl/" the path
    // becomes empty, and further "../" steps stay at the root.
    const auto slash = path.find_last_of('/', path.size() >= 2 ? path.size() - 2 : 0);
    path = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  return path + target;
}

// Keeps the closing slash so that a name can be appended directly: "xl/workbook.xml" gives "xl/",
// and a part at the root gives "".
std::string folder_of(const std::string& part) {
  const auto slash = part.find_last_of('/');
  return slash == std::string::npos ? "" : part.substr(0, slash + 1);
}

// "xl/workbook.xml" becomes "xl/_rels/workbook.xml.rels". An empty part name stands for the
// package itself and gives "_rels/.rels".
std::string rels_of(const std::string& part) {
  return folder_of(part) + "_rels/" + part.substr(folder_of(part).size()) + ".rels";
}

// A part without a relationships file yields an empty map, not an error. If an id is repeated, the
// last entry wins, and iterating the map goes by id, not by file order.
std::map<std::string, std::pair<std::string, std::string>> relationships(Package& package, const std::string& part) {
  std::map<std::string, std::pair<std::string, std::string>> out;  // id -> (type, resolved target)
  const std::string name = rels_of(part);
  auto bytes = package.read(name);
  if (!bytes) return out;
  pugi::xml_document doc = parse_xml(*bytes, name);
  for (pugi::xml_node rel : doc.document_element().children()) {
    if (local_name(rel) != "Relationship") continue;
    out[rel.attribute("Id").value()] = {rel.attribute("Type").value(),
                                        resolve_target(folder_of(part), rel.attribute("Target").value())};
  }
  return out;
}

/// The text of a string item: its <t>, or its runs' <t> (phonetic runs left out).
std::string item_text(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node child : item.children()) {
    const std::string_view name = local_name(child);
    if (name == "t") {
      text += child.text().get();
    } else if (name == "r") {
      if (pugi::xml_node t = child_named(child, "t")) text += t.text().get();
    }
  }
  return text;
}

std::string number_text(double v) {
  // Below 1e15 a double holds whole numbers exactly, so 42.0 prints as "42" with no exponent.
  // Negative zero would print as "-0" and is turned into "0".
  if (std::floor(v) == v && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  return format_real(v);
}

struct Styles {
  std::vector<bool> date_xf;  // per cellXfs index
};

// Without a styles part the list stays empty, and read_rows then treats numeric cells as plain
// numbers.
Styles read_styles(Package& package, const std::string& part) {
  Styles styles;
  auto bytes = package.read(part);
  if (!bytes) return styles;
  pugi::xml_document doc = parse_xml(*bytes, part);
  pugi::xml_node root = doc.document_element();
  std::map<int, std::string> custom;
  if (pugi::xml_node formats = child_named(root, "numFmts"))
    for (pugi::xml_node f : formats.children())
      if (local_name(f) == "numFmt") custom[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  if (pugi::xml_node xfs = child_named(root, "cellXfs"))
    for (pugi::xml_node xf : xfs.children()) {
      // Only xf elements add an entry, so positions in date_xf stay equal to the style index a
      // cell carries.
      if (local_name(xf) != "xf") continue;
      const int id = xf.attribute("numFmtId").as_int();
      auto it = custom.find(id);
      // A format defined in the workbook passes its code along; otherwise the code is empty and
      // the id alone decides.
      styles.date_xf.push_back(is_date_format(id, it == custom.end() ? std::string() : it->second));
    }
  return styles;
}

std::vector<std::vector<Cell>> read_rows(const pugi::xml_document& doc, const std::vector<std::string>& shared,
                                         const Styles& styles, bool date1904) {
  std::vector<std::vector<Cell>> rows;
  pugi::xml_node data = child_named(doc.document_element(), "sheetData");
  std::size_t next_row = 0;
  for (pugi::xml_node row : data.children()) {
    if (local_name(row) != "row") continue;
    std::size_t r = next_row;
    // Row numbers in the file start at 1, and a row without one follows the row before it. If the
    // first row says 3, r is 2 and two empty rows are put ahead of it.
    if (pugi::xml_attribute at = row.attribute("r"); at && at.as_ullong() > 0) r = at.as_ullong() - 1;
    // A row number far past the rows read so far adds nothing but empty rows.
    if (r > rows.size() + 100000) break;
    // After rows 1 and 2, another row marked 1 is stored as the third. This keeps r at or past the
    // end, so the resize below never shrinks the list and rows[r] is always a new row.
    if (r < rows.size()) r = rows.size();  // rows out of order are read where they stand
    rows.resize(r + 1);
    next_row = r + 1;
    std::vector<Cell>& cells = rows[r];
    int next_col = 0;
    for (pugi::xml_node c : row.children()) {
      if (local_name(c) != "c") continue;
      int col = next_col;
      if (pugi::xml_attribute ref = c.attribute("r")) {
        const int parsed = column_index(ref.value());
        if (parsed >= 0) col = parsed;
      }
      // Advanced before the column limit is applied, so a cell without a reference still takes the
      // place after its neighbour even when that neighbour was skipped.
      next_col = col + 1;
      if (col >= MAX_COLUMNS) continue;
      Cell cell;
      const std::string_view type = c.attribute("t").value();
      pugi::xml_node v = child_named(c, "v");
      const std::string value = v ? v.text().get() : "";
      if (type == "s") {
        char* end = nullptr;
        const unsigned long index = std::strtoul(value.c_str(), &end, 10);
        // The whole value must be an index inside the shared list; otherwise the cell stays empty.
        if (!value.empty() && *end == '\0' && index < shared.size()) {
          cell.kind = CellKind::text;
          cell.text = shared[index];
        }
      } else if (type == "inlineStr") {
        if (pugi::xml_node is = child_named(c, "is")) {
          cell.kind = CellKind::text;
          cell.text = item_text(is);
        }
      } else if (type == "str") {
        // A value element with nothing in it still makes a text cell, unlike a missing one, which
        // leaves the cell empty.
        if (v) {
          cell.kind = CellKind::text;
          cell.text = value;
        }
      } else if (type == "b") {
        if (v) {
          cell.kind = CellKind::boolean;
          cell.number = value == "1" || value == "true" ? 1.0 : 0.0;
          cell.text = cell.number != 0.0 ? "True" : "False";
        }
      } else if (type == "e") {
        if (v) {
          cell.kind = CellKind::error;
          cell.text = value;
        }
      } else if (type == "d") {
        // ISO 8601 text, as some writers store dates.
        if (v) {
          cell.kind = CellKind::date;
          cell.text = value;
          if (cell.text.size() > 10 && cell.text[10] == 'T') cell.text[10] = ' ';
        }
      } else if (v && !value.empty()) {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        // The whole value must parse as a finite number; something like "12abc" or "inf" leaves
        // the cell empty.
        if (end && *end == '\0' && std::isfinite(number)) {
          const std::size_t style = c.attribute("s").as_uint();
          cell.number = number;
          // A cell without a style attribute uses style 0. An index past the list counts as no
          // date format.
          if (style < styles.date_xf.size() && styles.date_xf[style]) {
            cell.kind = CellKind::date;
            cell.text = serial_to_datetime(number, date1904);
          } else {
            cell.kind = CellKind::number;
            cell.text = number_text(number);
          }
        }
      }
      // The row only grows, so cells may arrive in any column order; a second cell for the same
      // column replaces the first.
      if (static_cast<std::size_t>(col) >= cells.size()) cells.resize(static_cast<std::size_t>(col) + 1);
      cells[static_cast<std::size_t>(col)] = std::move(cell);
    }
  }
  return rows;
}

}  // namespace

// Reads the letters as base 26 with digits 1 to 26, stopping at the first other character. "AB12"
// goes 1, then 1 * 26 + 2 = 28, and returns 27. The cap stops long runs of letters from
// overflowing the int.
int column_index(std::string_view reference) {
  int index = 0;
  std::size_t i = 0;
  for (; i < reference.size(); ++i) {
    char ch = reference[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (ch < 'A' || ch > 'Z') break;
    index = index * 26 + (ch - 'A' + 1);
    if (index > 1 << 20) return -1;
  }
  return i == 0 ? -1 : index - 1;
}

bool is_date_format(int builtin_id, const std::string& code) {
  // For these ids an empty code means a date, while a given code overrides the id. The inner call
  // passes id 0, which is outside the ranges, so it goes only one level deep.
  if ((builtin_id >= 14 && builtin_id <= 22) || (builtin_id >= 45 && builtin_id <= 47) ||
      (builtin_id >= 27 && builtin_id <= 36) || (builtin_id >= 50 && builtin_id <= 58))
    return code.empty() || is_date_format(0, code);
  if (code.empty()) return false;
  // A date part (d, m, y, h, s) outside quoted text, escapes and [colour] blocks.
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char ch = code[i];
    if (quoted) {
      if (ch == '"') quoted = false;
      continue;
    }
    if (ch == '"') {
      quoted = true;
    } else if (ch == '\\' || ch == '_' || ch == '*') {
      // Skips the character after the mark, since it is a literal or a spacing character: the "d"
      // in "0\d" does not make a date.
      ++i;
    } else if (ch == '[') {
      // [h], [mm] and [ss] are elapsed times; other brackets are colours or locales.
      const auto close = code.find(']', i);
      const std::string inside = code.substr(i + 1, close == std::string::npos ? 0 : close - i - 1);
      // "[h]:mm" returns true here, while "[Red]0" is stepped over. With no closing bracket
      // `inside` is empty and the scan ends.
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string::npos) return true;
      i = close == std::string::npos ? code.size() : close;
    } else if (std::string_view("dDmMyYhHsS").find(ch) != std::string_view::npos) {
      return true;
    } else if (ch == ';') {
      break;  // the first section decides
    }
  }
  return false;
}

std::string serial_to_datetime(double serial, bool date1904) {
  // Days from 1899-12-30 (the 1900 system, past its false 29 Feb 1900) or 1904-01-01.
  long long days = static_cast<long long>(std::floor(serial));
  double fraction = serial - static_cast<double>(days);
  long long seconds = std::llround(fraction * 86400.0);
  // Rounding can reach a full day: a fraction of 0.999999 is 86,399.9 seconds and rounds to
  // 86,400, which must become midnight of the next day, not 24:00:00.
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Serial 1 becomes 2 days after 1899-12-30, which is 1900-01-01; serial 59 becomes 1900-02-28.
  // From serial 61 on, no shift is needed.
  if (!date1904 && serial < 60) days += 1;  // before the phantom leap day
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  long long z = days + (date1904 ? 24107 : -25569) + 719468;
  // An era is 400 years, or 146,097 days. The subtraction makes the division round down for
  // negative z too. Serial 45000 in the 1900 system gives z = 738,899, so era 5 and day 8,414
  // within it.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  // Years are counted from 1 March, which puts the leap day last. For serial 45000, yoe is 23 and
  // doy is 8,414 - 8,400 = 14, giving mp 0 and 2023-03-15.
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                (seconds / 60) % 60, seconds % 60);
  return buf;
}

std::vector<Sheet> read_workbook(const std::string& bytes) {
  if (bytes.size() > MAX_FILE_BYTES) fail("it is larger than a roster workbook ever is");
  Package package(bytes);
  std::string workbook_part = "xl/workbook.xml";
  for (const auto& [id, rel] : relationships(package, "")) {
    (void)id;
    // The type is matched by its ending because the strict and transitional forms of the format
    // use different URI prefixes. The usual part name stands when no relationship matches.
    if (rel.first.ends_with("/officeDocument")) workbook_part = rel.second;
  }
  auto workbook_bytes = package.read(workbook_part);
  if (!workbook_bytes) fail("it is a zip archive but not an Excel workbook (it has no " + workbook_part + ")");
  pugi::xml_document workbook = parse_xml(*workbook_bytes, workbook_part);
  if (local_name(workbook.document_element()) != "workbook")
    fail("it is a zip archive but not an Excel workbook (" + workbook_part + " holds no workbook)");
  const auto rels = relationships(package, workbook_part);

  bool date1904 = false;
  if (pugi::xml_node pr = child_named(workbook.document_element(), "workbookPr")) {
    const std::string_view flag = pr.attribute("date1904").value();
    date1904 = flag == "1" || flag == "true";
  }
  std::vector<std::string> shared;
  Styles styles;
  for (const auto& [id, rel] : rels) {
    (void)id;
    if (rel.first.ends_with("/sharedStrings")) {
      if (auto sst = package.read(rel.second)) {
        pugi::xml_document doc = parse_xml(*sst, rel.second);
        // Each si adds an entry even when its text is empty, because cells refer to these strings
        // by position.
        for (pugi::xml_node si : doc.document_element().children())
          if (local_name(si) == "si") shared.push_back(item_text(si));
      }
    } else if (rel.first.ends_with("/styles")) {
      styles = read_styles(package, rel.second);
    }
  }

  std::vector<Sheet> sheets;
  pugi::xml_node list = child_named(workbook.document_element(), "sheets");
  for (pugi::xml_node entry : list.children()) {
    if (local_name(entry) != "sheet") continue;
    auto rel = rels.find(attribute_named(entry, "id").value());
    // Sheets of other kinds are left out by their relationship type. An entry whose id has no
    // relationship, or whose part is absent, is skipped without failing the workbook.
    if (rel == rels.end() || !rel->second.first.ends_with("/worksheet")) continue;
    auto sheet_bytes = package.read(rel->second.second);
    if (!sheet_bytes) continue;
    pugi::xml_document doc = parse_xml(*sheet_bytes, rel->second.second);
    sheets.push_back(Sheet{entry.attribute("name").value(), read_rows(doc, shared, styles, date1904)});
  }
  return sheets;
}

std::vector<Sheet> read_workbook_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) fail("the file cannot be read (" + ec.message() + ")");
  // Checked before the buffer below is allocated, so an oversized file costs no memory.
  if (size > MAX_FILE_BYTES) fail("it is larger than a roster workbook ever is");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("the file cannot be opened");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Keeps only what was really read, in case the file became shorter after its size was taken.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return read_workbook(bytes);
}

}  // namespace penrova::xlsx
