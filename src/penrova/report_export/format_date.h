#pragma once

#include <string>

namespace penrova {

/// The one way a stored date or date-time is shown: "2025-10-13T09:00:00" and
/// "2025-10-13" give "13 Oct 2025"; empty gives empty; other text is returned as is.
std::string format_date(const std::string& timestamp);

}  // namespace penrova
