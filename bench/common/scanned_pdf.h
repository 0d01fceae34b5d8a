// A scanned PDF as a school scanner makes them, for the benchmarks of PDF
// import and of memory after an upload: one distinct 200 dpi greyscale scan
// per Letter page (paper grain and lines of handwriting-like strokes) with a
// line of typed text.
#pragma once

#include <string>

namespace penrova::bench {

/// The PDF's bytes.
std::string scanned_pdf(int pages);

}  // namespace penrova::bench
