// The one top-level window: the navigation sidebar, the back bar and the
// stacked page area, the interface zoom, the queue pump and the close sequence.
#pragma once

#include <QWidget>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/design/page_context.h"
#include "penrova/shell/back_history.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace penrova {
class AppServices;
}

namespace penrova::ui {

class LazyPages;
class Page;
class ThemeManager;

/// Key and title of each page, in the order the pages are built.
struct PageTitle {
  const char* key;
  const char* title;
};
extern const std::vector<PageTitle> PAGE_TITLES;

struct NavGroup {
  const char* name;
  std::vector<PageTitle> entries;
};
extern const std::vector<NavGroup> NAV_GROUPS;

/// The title of a page key ("" for an unknown key).
QString page_title(const std::string& key);

inline constexpr int QUEUE_PUMP_MS = 200;
inline constexpr int SIDEBAR_WIDTH = 240;
inline constexpr int BACK_BUTTON_WIDTH = 84;

struct WindowOptions {
  /// The screen size used for the start-up scale and geometry; empty reads
  /// the primary screen.
  QSize screen_size{};
  /// The boxes the pages show; empty: real message boxes.
  std::optional<PagePrompts> prompts{};
  /// What the queue lists draw; empty: the live queue.
  QueueItemsSource queue_items{};
};

class PenrovaApp : public QWidget {
  Q_OBJECT

 public:
  /// Runs start-up steps 5 to 11 over services already built (AppServices
  /// does 1 to 4): title and scale, the window with a place for each of its
  /// nine pages, zoom keys, Home, the queue pump. Home is built now, Upload &
  /// Grade and Settings right after the first paint, the others when first
  /// shown or reached. `services` must outlive the window.
  explicit PenrovaApp(AppServices& services, const WindowOptions& options = {});
  ~PenrovaApp() override;

  void show_page(const std::string& key, bool remember = true);
  void go_back();
  const std::string& current_page() const { return history_.current(); }
  const BackHistory& history() const { return history_; }

  void zoom_by(double delta);
  void set_ui_scale(double scale);
  double ui_scale() const { return ui_scale_; }

  /// The page of `key`, built now if it was not yet (nullptr for an unknown
  /// key). Pages are built when first shown or first reached.
  Page* page(const std::string& key) const;
  /// The sidebar row of `key` (nullptr for pages without one).
  QPushButton* nav_button(const std::string& key) const;

  /// The restyle hook: holds the appearance mode and the scale; widgets styled
  /// through it follow every change. See theme.h.
  ThemeManager& theme() { return *theme_; }

  QPushButton* back_button() const { return back_button_; }
  QLabel* breadcrumb() const { return breadcrumb_; }
  QComboBox* appearance_menu() const { return appearance_menu_; }

  /// One run of the queue pump (the timer calls this every QUEUE_PUMP_MS
  /// while anything happens; a run that finds nothing to do stops it, and a
  /// change of the queue or an upload starts it again).
  void pump_queue();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void unhook_pump();
  void build_sidebar(QWidget* sidebar);
  void build_content(QWidget* content);
  void build_pages();
  void bind_zoom_keys();
  void apply_startup_geometry(QSize screen);
  void refresh_nav();
  void refresh_back_bar();
  QPushButton* make_nav_button(QWidget* parent, const std::string& key, const QString& title);
  void style_nav_button(QPushButton* button);

  /// Start-up's last steps, once the window is painted.
  void after_first_paint();
  void shut_down_pages();
  /// Starts the pump again unless it runs (UI thread).
  void wake_pump();
  /// Tells the teacher once about each file set aside as damaged so far.
  void report_set_aside_files();

  AppServices& services_;
  ThemeManager* theme_;
  std::unique_ptr<PageContext> context_;
  BackHistory history_;
  double ui_scale_ = 1.0;
  bool shown_once_ = false;

  std::unique_ptr<LazyPages> pages_;
  std::map<std::string, QPushButton*> nav_buttons_;
  QStackedWidget* stack_ = nullptr;
  QPushButton* back_button_ = nullptr;
  QLabel* breadcrumb_ = nullptr;
  QComboBox* appearance_menu_ = nullptr;
  QTimer* pump_timer_ = nullptr;
  // A wake posted from a worker and not delivered yet: changes in a burst post one.
  std::atomic<bool> pump_wake_posted_{false};
};

}  // namespace penrova::ui
