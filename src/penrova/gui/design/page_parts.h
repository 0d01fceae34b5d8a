// Parts the record pages (Classroom, Home) share: a page-wide scrolling
// column on the canvas, a segmented choice built from checkable buttons, a
// plain filled row frame, and the one way a set-aside damaged file is reported.
#pragma once

#include <QButtonGroup>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "penrova/gui/design/prompts.h"
#include "penrova/gui/design/theme.h"

class QAbstractButton;
class QDialog;
class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace penrova::ui {

/// The style of a scroller named `name` on the canvas, with slim scroll bars.
QString canvas_scroll_qss(const ThemeManager& t, const QString& name);

/// A frameless vertical scroller filling `page` on the canvas; returns the
/// column inside it (page margins applied). `name` names the scroller.
QVBoxLayout* scrolling_page_column(ThemeManager& t, QWidget* page, const QString& name, QScrollArea** scroll = nullptr);

/// Checkable buttons drawn as one segmented control, one of them chosen.
class SegmentedChoice : public QFrame {
  Q_OBJECT

 public:
  SegmentedChoice(ThemeManager& t, QWidget* parent, const QStringList& values, const QString& accessible_name);
  QString value() const;
  void set_value(const QString& value);
  /// The segment showing `value` (nullptr when there is none).
  QAbstractButton* segment(const QString& value) const;

 private:
  QButtonGroup* group_;
  std::vector<QAbstractButton*> segments_;
};

/// A frame filled `fill` with `radius` and no border.
QFrame* filled_frame(ThemeManager& t, QWidget* parent, const char* name, ColorPair fill, int radius);

/// A modal dialog over the main window of `owner`, `w` x `h` interface units
/// on the surface colour, deleted when closed. Shown with open(), so the page
/// stays responsive to its own timers while it is up.
QDialog* make_page_dialog(ThemeManager& t, QWidget* owner, const char* name, const QString& title, int w, int h);

/// A see-through vertical scroller added to `into`; returns its column and, in
/// `body`, the widget the column lays out.
QVBoxLayout* clear_scroll(QWidget* parent, QVBoxLayout* into, const QString& name, QWidget** body = nullptr);

/// Widgets a page redraws away. Each leaves the tree at once (so a search
/// finds only what shows) and is deleted by the event loop, since a click
/// inside one may be what redraws it; whatever the loop has not deleted yet
/// goes with the page, while the theme its cards use is still there.
class Discards {
 public:
  Discards() = default;
  Discards(const Discards&) = delete;
  Discards& operator=(const Discards&) = delete;
  ~Discards();

  void discard(QWidget* widget);
  /// Empties a layout, discarding its widgets.
  void clear_layout(QLayout* layout);

 private:
  std::vector<QPointer<QWidget>> pending_;
};

/// Warns once about every record file set aside since the last call.
void show_set_aside_notices(const PagePrompts& prompts);

/// Runs `save`; a Failure is told as "Not saved" with its message, after
/// `report_set_aside` has named any record file the save set aside. Returns
/// whether the save went through.
bool save_or_tell(const PagePrompts& prompts, const std::function<void()>& save,
                  const std::function<void()>& report_set_aside);

}  // namespace penrova::ui
