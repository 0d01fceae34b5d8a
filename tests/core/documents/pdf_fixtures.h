// PDFs built by the tests: small hand-written files, and files re-saved by
// MuPDF's own writer where the format needs one (encryption).
#pragma once

#include <string>
#include <vector>

namespace penrova::testing {

/// A well-formed PDF of the given objects, numbered from 1 in order; object 1
/// is the catalog. A member "stream:" at the end of an object is written as a
/// stream with that content and its length.
std::string pdf_of_objects(const std::vector<std::string>& objects);

/// A PDF whose 200 x 200 pt pages hold the given content streams (Helvetica as /F1).
std::string pdf_bytes(const std::vector<std::string>& page_streams);

/// "BT /F1 12 Tf {x} {y} Td ({text}) Tj ET".
std::string text_stream(const std::string& text, int x = 20, int y = 150);

/// A filled-in text field for form_pdf: its rectangle (PDF space, y up) and value.
struct FormField {
  int x0, y0, x1, y1;
  std::string value;
  bool with_appearance = false;  // also draw the value in an appearance stream, as most readers do
};

/// One 200 x 200 pt page drawing `page_stream` with the given text fields.
std::string form_pdf(const std::string& page_stream, const std::vector<FormField>& fields);

/// `pdf` re-saved by MuPDF with AES-128 encryption. An empty user password
/// makes a file anyone may open (only the owner password limits it).
std::string encrypted_pdf(const std::string& pdf, const std::string& user_password, const std::string& owner_password);

}  // namespace penrova::testing
