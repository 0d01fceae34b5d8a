// The page-name read of multi-page capture: one AI call that reads the
// student's name off a photo and matches it to the rosters.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "penrova/capture/multi_page.h"

namespace penrova {

struct PageNameRequest {
  std::filesystem::path photo;
  std::optional<std::string> class_id;  // the class chosen in the form
  std::string api_key;
  std::string model;
};

/// Runs off the UI thread; a failure may throw (it counts as nothing read).
using PageNameReader = std::function<PageNameOutcome(const PageNameRequest&)>;

/// The AI read through detect_and_match_name.
PageNameOutcome read_page_name(const PageNameRequest& request);

}  // namespace penrova
