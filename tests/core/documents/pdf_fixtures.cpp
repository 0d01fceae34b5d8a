/*
 * Builds small PDFs in memory as byte strings. The two page builders write each object as text and
 * refer to the others by number, and those numbers hold only because of the order in which the
 * objects are pushed. The list then goes through one writer that adds the header, cross-reference
 * table and trailer. Encryption is a separate step that takes finished bytes through MuPDF. No
 * state is kept between calls.
 */
#include "core/documents/pdf_fixtures.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace penrova::testing {

namespace {

// The length covers the content bytes alone, not the newline before endstream: content "abc" gives
// /Length 3.
std::string with_stream(const std::string& dictionary, const std::string& content) {
  return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

std::string pdf_of_objects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it marks the first byte of "N 0 obj". The first
    // object is at 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 heads the free list, so both this count and /Size are one more than the number of
  // objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto off : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, trailing space and newline included, because readers find
    // one by multiplying its number by that width.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string pdf_bytes(const std::vector<std::string>& page_streams) {
  std::vector<std::string> objects;
  const int n = static_cast<int>(page_streams.size());
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i, after the three shared objects. Two pages give
  // "4 0 R 6 0 R ", so the loop below must push page, then content.
  for (int i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < n; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    objects.push_back(with_stream("", page_streams[i]));
  }
  return pdf_of_objects(objects);
}

// The text goes in unescaped: the caller must escape backslashes and unbalanced parentheses, which
// are PDF string syntax.
std::string text_stream(const std::string& text, int x, int y) {
  return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET";
}

std::string form_pdf(const std::string& page_stream, const std::vector<FormField>& fields) {
  // 1 catalog, 2 pages, 3 font, 4 page, 5 contents, then per field its widget and appearance.
  std::string refs;
  for (std::size_t i = 0; i < fields.size(); ++i) refs += std::to_string(6 + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] /DA (/F1 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R "
      "/Annots [" +
          refs + "] >>",
      with_stream("", page_stream)};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FormField& f = fields[i];
    const std::string rect =
        std::to_string(f.x0) + " " + std::to_string(f.y0) + " " + std::to_string(f.x1) + " " + std::to_string(f.y1);
    std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (answer" + std::to_string(i + 1) + ") /Rect [" +
                         rect + "] /P 4 0 R /F 4 /DA (/F1 10 Tf 0 g) /V (" + f.value + ")";
    // The appearance object is pushed for every field, so the numbering stays at two per field.
    // Without this reference the widget simply does not point to it.
    if (f.with_appearance) widget += " /AP << /N " + std::to_string(7 + 2 * i) + " 0 R >>";
    objects.push_back(widget + " >>");
    // The appearance has its own origin, so the box holds only the size: a field from (20, 70) to
    // (190, 120) gives [0 0 170 50].
    const std::string bbox = "[0 0 " + std::to_string(f.x1 - f.x0) + " " + std::to_string(f.y1 - f.y0) + "]";
    objects.push_back(
        with_stream("/Type /XObject /Subtype /Form /BBox " + bbox + " /Resources << /Font << /F1 3 0 R >> >>",
                    "/Tx BMC BT /F1 10 Tf 2 4 Td (" + f.value + ") Tj ET EMC"));
  }
  return pdf_of_objects(objects);
}

std::string encrypted_pdf(const std::string& pdf, const std::string& user_password, const std::string& owner_password) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw std::runtime_error("no MuPDF context");
  fz_buffer* input = nullptr;
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  fz_buffer* output = nullptr;
  fz_output* out = nullptr;
  // fz_try is built on setjmp, so locals assigned inside it need fz_var to keep their values when
  // an error jumps to the cleanup.
  fz_var(input);
  fz_var(stream);
  fz_var(doc);
  fz_var(output);
  fz_var(out);
  fz_try(ctx) {
    input = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    stream = fz_open_buffer(ctx, input);
    doc = pdf_open_document_with_stream(ctx, stream);
    pdf_write_options options = pdf_default_write_options;
    options.do_encrypt = PDF_ENCRYPT_AES_128;
    options.permissions = PDF_PERM_PRINT;  // no copying, no changes: what an owner password guards
    fz_strlcpy(options.upwd_utf8, user_password.c_str(), sizeof options.upwd_utf8);
    fz_strlcpy(options.opwd_utf8, owner_password.c_str(), sizeof options.opwd_utf8);
    output = fz_new_buffer(ctx, 4096);
    out = fz_new_output_with_buffer(ctx, output);
    pdf_write_document(ctx, doc, out, &options);
    // Closing flushes what is still pending into the buffer, so it has to come before the buffer
    // is read.
    fz_close_output(ctx, out);
  }
  // Runs on success and failure alike. The output buffer is left out because its bytes are still
  // needed after a successful write.
  fz_always(ctx) {
    fz_drop_output(ctx, out);
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
    fz_drop_buffer(ctx, input);
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, output);
    fz_drop_context(ctx);
    throw std::runtime_error("MuPDF could not write the encrypted PDF");
  }
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, output, &data);
  // Copies the bytes while the buffer still owns them; data dangles once the buffer is dropped.
  std::string result(reinterpret_cast<const char*>(data), size);
  fz_drop_buffer(ctx, output);
  fz_drop_context(ctx);
  return result;
}

}  // namespace penrova::testing
