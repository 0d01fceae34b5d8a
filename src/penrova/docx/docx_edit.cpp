/*
 * Adds runs to paragraphs of an existing Word package and writes it back with its main part
 * replaced. The constructor parses that part into a pugixml tree and has read_body walk it, which
 * yields both the Document handed to callers and a list of paragraph elements. Paragraph::source
 * is the index that ties the two together: append_run finds the element through it and edits the
 * tree, while the Document stays as it was. to_bytes then serializes the tree into the package
 * bytes kept from the start.
 */
#include "penrova/docx/docx_edit.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "penrova/docx/body_reader.h"
#include "penrova/docx/docx_package.h"
#include "penrova/docx/run_text.h"
#include "penrova/docx/xml_names.h"
#include "penrova/foundation/atomic_file.h"

namespace penrova::docx {
namespace {

// Word rejects run properties out of their schema order, so a property is
// inserted before the first one that must follow it.
constexpr std::array<std::string_view, 39> RUN_PROPERTY_ORDER = {"rStyle",
                                                                 "rFonts",
                                                                 "b",
                                                                 "bCs",
                                                                 "i",
                                                                 "iCs",
                                                                 "caps",
                                                                 "smallCaps",
                                                                 "strike",
                                                                 "dstrike",
                                                                 "outline",
                                                                 "shadow",
                                                                 "emboss",
                                                                 "imprint",
                                                                 "noProof",
                                                                 "snapToGrid",
                                                                 "vanish",
                                                                 "webHidden",
                                                                 "color",
                                                                 "spacing",
                                                                 "w",
                                                                 "kern",
                                                                 "position",
                                                                 "sz",
                                                                 "szCs",
                                                                 "highlight",
                                                                 "u",
                                                                 "effect",
                                                                 "bdr",
                                                                 "shd",
                                                                 "fitText",
                                                                 "vertAlign",
                                                                 "rtl",
                                                                 "cs",
                                                                 "em",
                                                                 "lang",
                                                                 "eastAsianLayout",
                                                                 "specVanish",
                                                                 "oMath"};

// The rank is the position in RUN_PROPERTY_ORDER: "b" is 2, "color" 18 and "sz" 23. A name not in
// the list gets 39, the size of the array, so known properties are inserted before it.
std::size_t property_rank(std::string_view name) {
  const auto* it = std::find(RUN_PROPERTY_ORDER.begin(), RUN_PROPERTY_ORDER.end(), name);
  return static_cast<std::size_t>(it - RUN_PROPERTY_ORDER.begin());  // unknown ones (changes, extensions) last
}

// New elements reuse the paragraph's own prefix, because a document may bind the namespace to a
// prefix other than "w" or make it the default: "w:p" gives "w", a plain "p" gives an empty
// string.
std::string prefix_of(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

std::string qualified(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

// Replaces the property `local` of a run's properties with a new element.
pugi::xml_node set_property(pugi::xml_node properties, const std::string& prefix, std::string_view local) {
  // The next sibling is fetched first because remove_child destroys the node. A property that was
  // there twice ends up there once.
  for (pugi::xml_node child = properties.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (local_name(child) == local) properties.remove_child(child);
    child = next;
  }
  // With rStyle and sz present, "color" (18) goes before sz (23). White space and comments are
  // nodes here too, so only elements are ranked.
  const std::size_t rank = property_rank(local);
  for (pugi::xml_node child : properties.children())
    if (child.type() == pugi::node_element && property_rank(local_name(child)) > rank)
      return properties.insert_child_before(qualified(prefix, local).c_str(), child);
  return properties.append_child(qualified(prefix, local).c_str());
}

void apply(pugi::xml_node run, const std::string& prefix, const RunOverride& format) {
  // Without this an empty override would still give a run with no properties an empty rPr.
  if (!format.bold && !format.italic && !format.color) return;
  pugi::xml_node properties;
  for (pugi::xml_node child : run.children())
    if (local_name(child) == "rPr") properties = child;
  if (!properties) properties = run.prepend_child(qualified(prefix, "rPr").c_str());
  const std::string val = qualified(prefix, "val");
  if (format.bold) {
    pugi::xml_node b = set_property(properties, prefix, "b");
    // An element with no val means on. Off is written as val="0" rather than by leaving the
    // element out, since a style could otherwise still make the run bold.
    if (!*format.bold) b.append_attribute(val.c_str()) = "0";
  }
  if (format.italic) {
    pugi::xml_node i = set_property(properties, prefix, "i");
    if (!*format.italic) i.append_attribute(val.c_str()) = "0";
  }
  if (format.color)
    set_property(properties, prefix, "color").append_attribute(val.c_str()) = hex_colour(*format.color).c_str();
}

// Inline wrappers whose runs are part of the paragraph's text.
bool is_inline_wrapper(std::string_view name) {
  // sdt and sdtContent are both listed because last_run goes down one element at a time. del and
  // moveFrom are absent, so the formatting of removed text is not picked up.
  return name == "hyperlink" || name == "ins" || name == "moveTo" || name == "fldSimple" || name == "bdo" ||
         name == "dir" || name == "smartTag" || name == "customXml" || name == "sdt" || name == "sdtContent";
}

// The last run of the paragraph's text in reading order, looking inside
// wrappers but never into drawings or text boxes.
pugi::xml_node last_run(const pugi::xml_node& parent, int depth) {
  constexpr int MAX_DEPTH = 32;
  pugi::xml_node found;
  if (depth > MAX_DEPTH) return found;
  for (pugi::xml_node child : parent.children()) {
    const auto name = local_name(child);
    if (name == "r") {
      found = child;
    } else if (is_inline_wrapper(name)) {
      // A wrapper without runs must not wipe out a run found earlier: for a run followed by an
      // empty hyperlink, the result is still that run.
      if (pugi::xml_node inner = last_run(child, depth + 1)) found = inner;
    }
  }
  return found;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

// The nodes in `paragraphs` are handles into `xml` and own nothing. Moving an EditableDocument
// moves just the pointer to this struct, so the handles and the reference from document() stay
// valid.
struct EditableDocument::Impl {
  std::string package;
  std::string part_name;
  pugi::xml_document xml;
  std::vector<pugi::xml_node> paragraphs;
  Document document;
};

EditableDocument::EditableDocument(std::string package_bytes) : impl_(std::make_unique<Impl>()) {
  impl_->package = std::move(package_bytes);
  MainPart part = main_document_part(impl_->package);
  impl_->part_name = std::move(part.name);
  // Everything is kept (declaration, processing instructions, white space)
  // so the part is written back as close to the teacher's as XML allows.
  const pugi::xml_parse_result parsed =
      impl_->xml.load_buffer(part.xml.data(), part.xml.size(), pugi::parse_full | pugi::parse_ws_pcdata);
  if (!parsed) throw DocxReadError(std::string("its document XML is damaged: ") + parsed.description());
  impl_->document = read_body(impl_->xml, &impl_->paragraphs);
}

EditableDocument EditableDocument::open(const std::filesystem::path& path) {
  try {
    return EditableDocument(read_file(path));
  } catch (const FileError& e) {
    throw DocxReadError(e.what());
  }
}

// Defaulted here, where Impl is a complete type, as unique_ptr needs that to delete it. A
// moved-from document holds a null impl_ and may only be destroyed or assigned to.
EditableDocument::~EditableDocument() = default;
EditableDocument::EditableDocument(EditableDocument&&) noexcept = default;
EditableDocument& EditableDocument::operator=(EditableDocument&&) noexcept = default;

const Document& EditableDocument::document() const { return impl_->document; }

void EditableDocument::append_run(const Paragraph& paragraph, const std::string& text, const RunOverride& format) {
  // An index outside the list adds nothing and reports nothing. The range is the only check, so
  // the paragraph has to come from this object's own document().
  if (paragraph.source >= impl_->paragraphs.size()) return;
  pugi::xml_node p = impl_->paragraphs[paragraph.source];
  const std::string prefix = prefix_of(p);
  pugi::xml_node run;
  // Runs added earlier count as well: after appending "A" in bold, appending "B" with no override
  // copies A's properties, lands behind it and is bold too.
  if (pugi::xml_node last = last_run(p, 0)) {
    // The copy goes right after the last run, outside any link or wrapper it sits in.
    pugi::xml_node anchor = last;
    while (anchor.parent() != p) anchor = anchor.parent();
    run = p.insert_copy_after(last, anchor);
    // The copy is a deep one. Only rPr is kept, otherwise the last run's text, tabs or pictures
    // would appear twice.
    for (pugi::xml_node child = run.first_child(); child;) {
      pugi::xml_node next = child.next_sibling();
      if (local_name(child) != "rPr") run.remove_child(child);
      child = next;
    }
  } else {
    run = p.append_child(qualified(prefix, "r").c_str());
  }
  apply(run, prefix, format);
  append_run_text(run, text, prefix);
}

std::string EditableDocument::to_bytes() const {
  StringWriter writer;
  // format_raw adds no indentation, which would become extra white space in the part. A
  // declaration in the source is a node of the tree and is written from there;
  // format_no_declaration only stops pugixml from adding a default one.
  impl_->xml.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  // The stored package is not updated, so this can be called again after more edits and starts
  // from the original bytes each time.
  return replace_member(impl_->package, impl_->part_name, writer.out);
}

}  // namespace penrova::docx
