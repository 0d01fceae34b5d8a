// The three readers behind load_submission: a PDF's pages, an image file's
// frames and the pictures inside a Word document, each written as pages into
// the captures folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penrova/documents/submission.h"

namespace penrova::submission {

/// Every page rendered, on several threads. Throws DocumentImportError.
std::vector<std::filesystem::path> pages_from_pdf(const std::filesystem::path& path, const SubmissionProgress& progress,
                                                  const SubmissionPageWritten& page_written = {});

/// How many threads render a PDF of `pages` pages on `cores` cores.
int render_threads(int pages, unsigned cores);

/// Every frame of the image. Throws DocumentImportError.
std::vector<std::filesystem::path> pages_from_image(const std::filesystem::path& path,
                                                    const SubmissionProgress& progress);

/// The pictures of a Word package in the order the document shows them, then
/// any it does not show in natural name order; undecodable ones skipped.
/// An unreadable package gives none.
std::vector<std::filesystem::path> pages_from_docx_pictures(const std::filesystem::path& path,
                                                            const SubmissionProgress& progress);

/// The member names of word/media pictures in page order, given the package's
/// member names, the main document part (name and XML) and its relationships
/// part's XML (empty when absent).
std::vector<std::string> picture_order(const std::vector<std::string>& members, const std::string& main_part,
                                       const std::string& document_xml, const std::string& rels_xml);

/// "image2" before "image10": digit runs compare by value, the rest by character.
bool natural_less(const std::string& a, const std::string& b);

}  // namespace penrova::submission
