// A scanned PDF as a school scanner makes them, for the benchmarks of PDF
// import and of memory after an upload: one distinct 200 dpi greyscale scan
// per Letter page (paper grain and lines of handwriting-like strokes) with a
// line of typed text.
#pragma once

#include <functional>
#include <string>

namespace penrova::bench {

/// The typed line of page `page` (from 0): "Scanned page {n} - ...".
std::string scanned_page_line(int page);

/// The PDF's bytes, each page with the line `page_line` gives it.
std::string scanned_pdf(int pages, const std::function<std::string(int page)>& page_line = scanned_page_line);

}  // namespace penrova::bench
