/*
 * Gets plain text out of an exam document, whatever supported form it comes in.
 * extract_exam_document_text picks the route by file extension: a Word file is unzipped and its
 * XML walked, a PDF gives up its text layer, and an image goes to transcribe_image. A PDF without
 * any text layer is rendered page by page to temporary PNGs that take the same transcription
 * route, so it needs an API key only then. Damaged Word files, PDFs that won't open and documents
 * without text end in a GradingError worded for the teacher.
 */
#include "penrova/ai_grader/document_text.h"

#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

#include "penrova/ai_grader/pdf_reader.h"
#include "penrova/ai_grader/transcription.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"

namespace penrova {

const char* const PDF_PASSWORD_MESSAGE =
    "That PDF is password-protected. Remove the password (print it to a new PDF) and try again.";

// Entries must be lower-case and start with the dot, because they are compared with the result of
// lower_extension.
const std::vector<std::string> IMAGE_EXTENSIONS = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"};

namespace {

// A Word document's XML is a few megabytes at most; refusing far larger parts
// keeps a hostile archive from exhausting memory.
constexpr zip_uint64_t MAX_PART_BYTES = 256u << 20;

// Being [[noreturn]], it can end a failed check as a plain statement, and the code after it may
// rely on the check having passed.
[[noreturn]] void cannot_open_word(const std::string& reason) {
  throw GradingError("Couldn't open that Word file: " + reason);
}

// zip_discard closes the archive without writing anything back, and also releases the source the
// archive took over.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Uses up the error: the text belongs to it, so it is copied into a string before zip_error_fini
// releases it.
std::string zip_error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// The bytes of one archive member; nullopt when absent.
std::optional<std::string> read_member(zip_t* archive, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0) return std::nullopt;
  // The size is checked before the buffer is allocated, and a member whose size is unknown is
  // refused as well. zip_fread is later given this size as its limit, so a member that unpacks to
  // more than it declared cannot outgrow the buffer.
  if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > MAX_PART_BYTES) cannot_open_word(name + " is too large");
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  if (!file) cannot_open_word(std::string("cannot read ") + name + ": " + zip_strerror(archive));
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
  // The reason is copied before zip_fclose, which frees the file handle that holds it.
  std::string reason = got < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (got < 0) cannot_open_word(std::string("cannot read ") + name + ": " + reason);
  // Cuts the buffer to the bytes really read, so a short read leaves no zero bytes at the end.
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

// Drops the namespace prefix, "w:tbl" giving "tbl", because a document may bind the namespace to
// another prefix. The view points into the XML document and is valid only as long as that lives.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The main document part named by the package relationships, else the usual name.
std::string main_part_name(zip_t* archive) {
  // A missing or unparsable relationships part is no error; it leads to the usual name at the end.
  // Whether the returned part exists is left to the caller to find out.
  if (auto rels = read_member(archive, "_rels/.rels")) {
    pugi::xml_document doc;
    if (doc.load_buffer(rels->data(), rels->size())) {
      for (pugi::xml_node rel : doc.document_element().children()) {
        if (local_name(rel) != "Relationship") continue;
        std::string_view type = rel.attribute("Type").value();
        // Only the end of the type is compared, since the transitional and strict forms of the
        // format use different URIs that both end this way.
        if (!type.ends_with("/officeDocument")) continue;
        std::string target = rel.attribute("Target").value();
        while (!target.empty() && target.front() == '/') target.erase(0, 1);
        if (!target.empty()) return target;
      }
    }
  }
  return "word/document.xml";
}

// Children of other kinds, such as formatting properties, add nothing. A run holding the text
// "Q1", a tab and the text "5" gives "Q1\t5".
void append_run_text(const pugi::xml_node& run, std::string& out) {
  for (pugi::xml_node child : run.children()) {
    const auto name = local_name(child);
    if (name == "t") {
      out += child.text().get();
    } else if (name == "tab") {
      out += '\t';
    } else if (name == "br" || name == "cr") {
      out += '\n';
    }
  }
}

// A paragraph's text as Word shows it: its runs, including those of hyperlinks.
std::string paragraph_text(const pugi::xml_node& paragraph) {
  std::string out;
  for (pugi::xml_node child : paragraph.children()) {
    const auto name = local_name(child);
    if (name == "r") {
      append_run_text(child, out);
    } else if (name == "hyperlink") {
      for (pugi::xml_node run : child.children())
        if (local_name(run) == "r") append_run_text(run, out);
    }
  }
  return out;
}

// A cell's text: its own paragraphs joined by line breaks.
std::string cell_text(const pugi::xml_node& cell) {
  // Empty paragraphs stay in as empty lines; the caller trims those at either end. Only direct
  // paragraphs count, so a table nested in the cell is left out.
  std::vector<std::string> paragraphs;
  for (pugi::xml_node child : cell.children())
    if (local_name(child) == "p") paragraphs.push_back(paragraph_text(child));
  return text::join(paragraphs, "\n");
}

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path_to_utf8(path.extension());
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool is_blank(const std::string& s) { return text::trim(s).empty(); }

// A scanned page rendered to a temporary PNG, removed whatever happens.
class TempPng {
 public:
  // The random part of the name keeps pages handled at the same time from overwriting each other,
  // and owner_only limits who can read the page while it is on disk.
  explicit TempPng(const std::string& bytes)
      : path_(std::filesystem::temp_directory_path() / utf8_to_path("penrova-page-" + random_hex(16) + ".png")) {
    write_file_atomic(path_, bytes, FileAccess::owner_only);
  }
  ~TempPng() {
    // The error_code form of remove does not throw on a file-system error, which matters because
    // this may run while another exception is already on its way.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // A copy would delete the file while the other object still refers to it.
  TempPng(const TempPng&) = delete;
  TempPng& operator=(const TempPng&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string extract_docx_text_from_bytes(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It does not copy it either, so bytes must stay
  // alive and unchanged until the archive is closed, which the caller's reference ensures.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) cannot_open_word(zip_error_text(&error));
  ZipPtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // The archive takes over the source only when opening succeeds; after a failure it still has
    // to be freed here.
    zip_source_free(source);
    cannot_open_word(zip_error_text(&error));
  }
  zip_error_fini(&error);

  const std::string part = main_part_name(archive.get());
  auto xml = read_member(archive.get(), part);
  if (!xml) cannot_open_word("it has no main document part (" + part + ")");
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml->data(), xml->size());
  if (!parsed) cannot_open_word(std::string("its document XML is damaged: ") + parsed.description());

  // Without a body element this stays a null node, whose child list is empty, so the document ends
  // in the "readable text" error below rather than a crash.
  pugi::xml_node body;
  for (pugi::xml_node child : doc.document_element().children())
    if (local_name(child) == "body") body = child;

  std::vector<std::string> lines;
  // These nodes are light handles into doc, so they must not outlive it.
  std::vector<pugi::xml_node> tables;
  for (pugi::xml_node child : body.children()) {
    const auto name = local_name(child);
    if (name == "p") {
      std::string t = text::trim(paragraph_text(child));
      if (!t.empty()) lines.push_back(std::move(t));
    } else if (name == "tbl") {
      tables.push_back(child);
    }
  }
  // Table text follows all paragraph text, row by row.
  for (const pugi::xml_node& table : tables) {
    for (pugi::xml_node row : table.children()) {
      if (local_name(row) != "tr") continue;
      std::vector<std::string> cells;
      // A row is dropped only if all its cells are empty. Otherwise empty cells keep their place,
      // so columns still line up: "Q1", "" and "5" become "Q1 |  | 5".
      bool any = false;
      for (pugi::xml_node cell : row.children()) {
        if (local_name(cell) != "tc") continue;
        cells.push_back(text::trim(cell_text(cell)));
        any = any || !cells.back().empty();
      }
      if (any) lines.push_back(text::join(cells, " | "));
    }
  }
  std::string result = text::join(lines, "\n");
  if (is_blank(result)) throw GradingError("That document doesn't seem to have any readable text in it.");
  return result;
}

std::string extract_docx_text(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = read_file(path);
  } catch (const FileError& e) {
    cannot_open_word(e.what());
  }
  return extract_docx_text_from_bytes(bytes);
}

std::string extract_pdf_text(const std::filesystem::path& path, const std::string& api_key, const std::string& model) {
  std::unique_ptr<PdfDocument> pdf;
  try {
    pdf = std::make_unique<PdfDocument>(path);
  } catch (const PdfPasswordError&) {
    // Without this check its pages would render blank and be sent to the model as a scan.
    throw GradingError(PDF_PASSWORD_MESSAGE);
  } catch (const PdfError& e) {
    throw GradingError(std::string("Couldn't open that PDF: ") + e.what());
  }

  std::vector<std::string> pages;
  // The first pass needs no API key. One page with text is enough to return here, and the
  // transcription pass below runs only when no page has any.
  for (int i = 0; i < pdf->page_count(); ++i) {
    std::string page;
    try {
      page = text::trim(pdf->page_text(i));
    } catch (const PdfError&) {
      page.clear();  // an unreadable page has no text layer to offer
    }
    if (!page.empty()) pages.push_back(std::move(page));
  }
  std::string layer = text::join(pages, "\n\n");
  if (!is_blank(layer)) return layer;

  if (api_key.empty())
    throw GradingError(
        "This PDF doesn't have a text layer (it looks scanned or photographed rather than exported from a word "
        "processor), so reading it needs an API key to OCR each page. Add one in Settings, or attach a .docx or image "
        "file instead.");

  const int count = pdf->page_count();
  std::vector<std::string> blocks;
  for (int i = 0; i < count; ++i) {
    std::string png;
    try {
      // Unlike the text pass, a page that fails here stops the whole extraction, so no page is
      // silently left out of a transcribed document.
      png = pdf->render_png(i, PDF_RENDER_DPI);
    } catch (const PdfError& e) {
      throw GradingError("Couldn't open that PDF: " + std::string(e.what()));
    }
    // Lives for one turn of the loop: the file is there while transcribe_image reads it and is
    // removed before the next page, or when the transcription throws.
    TempPng image(png);
    std::string page_text = transcribe_image(image.path(), api_key, model, false);
    // Headings appear only when there are several pages: the second of three starts with "--- Page
    // 2 ---", while a single page is returned as it was read.
    blocks.push_back(count > 1 ? "--- Page " + std::to_string(i + 1) + " ---\n" + page_text : page_text);
  }
  std::string result = text::join(blocks, "\n\n");
  if (is_blank(result)) throw GradingError("Couldn't read any text off that PDF's pages.");
  return result;
}

std::string extract_exam_document_text(const std::filesystem::path& path, const std::string& api_key,
                                       const std::string& model) {
  // The extension alone decides, not the content. A .docx never needs the key, a PDF only without
  // a text layer, and an image always does.
  const std::string ext = lower_extension(path);
  if (ext == ".docx") return extract_docx_text(path);
  if (ext == ".pdf") return extract_pdf_text(path, api_key, model);
  if (std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), ext) != IMAGE_EXTENSIONS.end()) {
    if (api_key.empty())
      throw GradingError(
          "Reading text from an image needs an API key \u2014 it goes through the same vision model used to read a "
          "photographed submission. Add one in Settings, or attach a .docx or PDF instead.");
    return transcribe_image(path, api_key, model, false);
  }
  // A file without an extension is shown by its path, so the message doesn't quote an empty type.
  const std::string shown = ext.empty() ? path_to_utf8(path) : ext;
  throw GradingError("Unsupported file type \"" + shown +
                     "\" \u2014 attach a Word document (.docx), a PDF, or an image (.png/.jpg/etc.) instead.");
}

}  // namespace penrova
