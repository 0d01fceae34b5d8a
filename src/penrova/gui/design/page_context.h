// What a page is given when it is built: the services it works with, the
// theme it is styled through, the way to other pages, and the boxes it shows.
// Pages reach nothing else; tests hand fakes in through the same context.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/storage/queue_item.h"

namespace penrova {
class AppServices;
}

namespace penrova::ui {

class ThemeManager;

struct Navigation {
  std::function<void(const std::string& key)> show;
  /// The key of the page showing now.
  std::function<std::string()> current;
  /// Shows History with one graded paper picked (the links of the queue rows).
  std::function<void(const std::string& entry_id)> open_history_entry{};
  /// Shows the gradebook opened on one class (a timetable period's link).
  std::function<void(const std::string& class_id)> open_class{};
  /// Shows Classroom on its attendance view (Home's "Take attendance").
  std::function<void()> take_attendance{};
};

/// The items and the count by status that the queue lists draw.
using QueueItemsSource = std::function<std::pair<std::vector<QueueItem>, std::map<QueueStatus, int>>()>;

struct PageContext {
  AppServices& services;
  ThemeManager& theme;
  Navigation navigation;
  /// The boxes pages show; empty: real message boxes over the page.
  std::optional<PagePrompts> prompts{};
  /// What the queue lists draw; empty: the live queue.
  QueueItemsSource queue_items{};

  PagePrompts prompts_for(QWidget* page) const { return prompts ? *prompts : PagePrompts::message_boxes(page); }
};

}  // namespace penrova::ui
