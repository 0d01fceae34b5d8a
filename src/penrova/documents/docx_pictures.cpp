/*
 * Turns the pictures stored in a Word package into numbered page files, in the order the document
 * shows them. The document XML yields relationship ids, the relationships part maps those ids to
 * package members, and picture_order joins the two. Pictures that no id leads to follow in natural
 * name order, so a package whose document part can't be read still gives its pictures. The bytes
 * are then fetched in that same order, and each picture's position in it becomes its page number.
 */
#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "penrova/documents/image_frames.h"
#include "penrova/documents/page_files.h"
#include "penrova/documents/source_pages.h"
#include "penrova/docx/docx_package.h"
#include "penrova/docx/docx_reader.h"
#include "penrova/docx/xml_names.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/text.h"

namespace penrova::submission {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view MEDIA_FOLDER = "word/media/";
constexpr std::string_view RELATIONSHIPS_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view STRICT_RELATIONSHIPS_NS = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// The extension is lowered before the lookup because IMAGE_EXTENSIONS holds lower-case entries, so
// word/media/image1.PNG is looked up as .png. The folder prefix is compared exactly as written.
bool is_picture_member(const std::string& name) {
  if (!name.starts_with(MEDIA_FOLDER)) return false;
  const std::string ext = text::lower(fs::path(name).extension().string());
  return std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), ext) != IMAGE_EXTENSIONS.end();
}

// A relationship target resolved against the folder of the part that owns
// it: "media/image1.png" from word/document.xml is word/media/image1.png.
std::string resolve_target(const std::string& part, const std::string& target) {
  // A leading slash means the target counts from the package root. Member names carry no such
  // slash, so it is dropped: "/word/media/a.png" becomes word/media/a.png.
  if (target.starts_with('/')) return target.substr(1);
  fs::path base = fs::path(part).parent_path();
  // Normalising folds ".." steps, so "../media/a.png" from word/document.xml becomes media/a.png.
  // Without it the result would not match a member name, which is compared as plain text.
  return (base / target).lexically_normal().generic_string();
}

// Relationship id -> package member, for the internal targets only.
std::unordered_map<std::string, std::string> relationship_targets(const std::string& part,
                                                                  const std::string& rels_xml) {
  std::unordered_map<std::string, std::string> targets;
  pugi::xml_document doc;
  if (rels_xml.empty() || !doc.load_buffer(rels_xml.data(), rels_xml.size())) return targets;
  for (pugi::xml_node rel : doc.document_element().children()) {
    if (docx::local_name(rel) != "Relationship") continue;
    if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
    // emplace keeps the first entry when an id occurs twice.
    targets.emplace(rel.attribute("Id").value(), resolve_target(part, rel.attribute("Target").value()));
  }
  return targets;
}

// The relationship ids the document's elements point at, in document order.
// Pictures point through r:embed (DrawingML) or r:id (VML image data), where
// r is whatever prefix the document binds to the relationships namespace.
std::vector<std::string> referenced_ids(const std::string& document_xml) {
  // XML that doesn't parse, the empty string included, gives no ids. picture_order then falls back
  // to name order alone.
  std::vector<std::string> ids;
  pugi::xml_document doc;
  if (!doc.load_buffer(document_xml.data(), document_xml.size())) return ids;
  std::set<std::string> prefixes;
  struct Walker : pugi::xml_tree_walker {
    std::set<std::string>* prefixes;
    std::vector<std::string>* ids;
    bool for_each(pugi::xml_node& node) override {
      for (pugi::xml_attribute attr : node.attributes()) {
        const std::string_view name = attr.name();
        if (name.starts_with("xmlns:")) {
          const std::string_view uri = attr.value();
          if (uri == RELATIONSHIPS_NS || uri == STRICT_RELATIONSHIPS_NS) prefixes->emplace(name.substr(6));
          // Prefixes are gathered as the walk meets their declarations and are kept to the end,
          // even past the element that declared them.
          continue;
        }
        const auto colon = name.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view local = name.substr(colon + 1);
        // Other relationships, such as hyperlinks, use an id attribute too, so this list can hold
        // ids that are no pictures. picture_order drops those whose target is not a picture in the
        // package. An id used twice is listed twice.
        if ((local == "embed" || local == "id") && prefixes->count(std::string(name.substr(0, colon))))
          ids->emplace_back(attr.value());
      }
      return true;
    }
  } walker;
  walker.prefixes = &prefixes;
  walker.ids = &ids;
  // The root's own declarations come first: traverse() visits only its descendants.
  pugi::xml_node root = doc.document_element();
  walker.for_each(root);
  root.traverse(walker);
  return ids;
}

}  // namespace

// Orders names with their digit runs read as numbers, so image2.png comes before image10.png. Both
// names are walked side by side, and the first difference decides.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Compare the runs by value: leading zeros off, then length, then digits.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      const std::string_view ra(a.data() + si, ei - si), rb(b.data() + sj, ej - sj);
      // With leading zeros gone, the longer run is the larger number: "2" against "10" is settled
      // by 1 < 2 digits. Nothing is converted to an integer, so a run of any length can't
      // overflow.
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      if (ra != rb) return ra < rb;
      i = ei;
      j = ej;
      continue;
    }
    // Comparing as unsigned char puts the bytes of non-ASCII UTF-8 letters after ASCII, whether or
    // not plain char is signed.
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // At least one name is used up here, so the one with less left comes first.
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Names equal by value, such as image02.png and image2.png, still need a fixed order. The plain
  // comparison puts image02.png first and returns false for identical names, as std::sort
  // requires.
  return a < b;
}

// Each picture member appears once in the result. With image1, image2 and image10 in the package
// and a document that shows image2 twice, the order is image2, image1, image10.
std::vector<std::string> picture_order(const std::vector<std::string>& members, const std::string& main_part,
                                       const std::string& document_xml, const std::string& rels_xml) {
  std::vector<std::string> pictures;
  std::copy_if(members.begin(), members.end(), std::back_inserter(pictures), is_picture_member);
  const std::set<std::string> present(pictures.begin(), pictures.end());

  std::vector<std::string> order;
  std::set<std::string> taken;
  const auto targets = relationship_targets(main_part, rels_xml);
  for (const std::string& id : referenced_ids(document_xml)) {
    const auto it = targets.find(id);
    // Skips ids with no internal target and targets that are not picture members of this package.
    if (it == targets.end() || !present.count(it->second)) continue;
    if (taken.insert(it->second).second) order.push_back(it->second);
  }
  std::vector<std::string> rest;
  std::copy_if(pictures.begin(), pictures.end(), std::back_inserter(rest),
               [&](const std::string& name) { return !taken.count(name); });
  std::sort(rest.begin(), rest.end(), natural_less);
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

// Returns an empty list when the package can't be read. A picture that won't decode costs only
// itself, but a failure to save a page is not caught here and ends the run.
std::vector<fs::path> pages_from_docx_pictures(const fs::path& path, const SubmissionProgress& progress) {
  std::vector<std::string> order;
  std::vector<std::optional<std::string>> bytes;
  try {
    const std::string package = read_file(path);
    const std::vector<std::string> members = docx::member_names(package);
    // These defaults stand when the main part can't be read: the usual part name, and empty XML
    // that yields no ids.
    std::string main_part = "word/document.xml", document_xml;
    try {
      docx::MainPart main = docx::main_document_part(package);
      main_part = std::move(main.name);
      document_xml = std::move(main.xml);
    } catch (const docx::DocxReadError&) {
      // No readable document part: the pictures still come, in name order.
    }
    // A part's relationships sit in a _rels folder beside it: word/document.xml has
    // word/_rels/document.xml.rels.
    const fs::path main_path(main_part);
    const std::string rels_name =
        (main_path.parent_path() / "_rels" / (main_path.filename().string() + ".rels")).generic_string();
    const auto rels = docx::read_members(package, {rels_name});
    order = picture_order(members, main_part, document_xml, rels.front().value_or(""));
    // Entry i of bytes belongs to entry i of order; the loop below relies on that pairing.
    bytes = docx::read_members(package, order);
  } catch (const std::exception&) {
    return {};
  }

  std::vector<fs::path> pages;
  const int total = static_cast<int>(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!bytes[i]) continue;
    cv::Mat picture;
    try {
      picture = decode_first_frame(*bytes[i]);
    } catch (const ImageDecodeError&) {
      continue;  // a picture that cannot be decoded is left out; its number is not reused
    }
    // The number comes from the position in order, not from the pages saved so far: if the second
    // of three pictures fails, the pages are 1 and 3.
    pages.push_back(save_page(picture, static_cast<int>(i) + 1));
    if (progress) progress(static_cast<int>(i) + 1, total);
  }
  return pages;
}

}  // namespace penrova::submission
