/*
 * Builds the widgets that record pages are put together from, and carries the redraw and save
 * steps those pages share. The builders return layouts, frames or dialogs that already have a Qt
 * parent, so callers fill them and do not delete them. Theme-dependent looks of the canvas column
 * and the dialog are set in functions passed to the theme's bind; these hold the theme by
 * reference, so it has to outlive them. A page that redraws empties its old layout through
 * Discards, and one that saves goes through save_or_tell.
 */
#include "penrova/gui/design/page_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/foundation/failure.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/damaged_file_report.h"

namespace penrova::ui {

using namespace theme;

QString canvas_scroll_qss(const ThemeManager& t, const QString& name) {
  // Each arg() call fills the lowest-numbered marker still left, so the calls follow the numbers
  // and not the places in the text: the canvas colour goes to %1, and the name comes last as %6
  // although its marker is the first one read.
  return QStringLiteral(
             "QScrollArea#%6 { background: %1; border: none; }"
             "QScrollBar:vertical { background: %1; width: %2px; margin: 0; border: none; }"
             "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: %5px; }"
             "QScrollBar:horizontal { background: %1; height: %2px; margin: 0; border: none; }"
             "QScrollBar::handle:horizontal { background: %3; border-radius: %4px; min-width: %5px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(t.hex(CANVAS))
      .arg(t.px(10))
      .arg(t.hex(BORDER_STRONG))
      .arg(t.px(5))
      .arg(t.px(40))
      .arg(name);
}

QVBoxLayout* scrolling_page_column(ThemeManager& t, QWidget* page, const QString& name, QScrollArea** out_scroll) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // At a large scale in a small window the column can be wider than the page:
  // it scrolls sideways then rather than clip its right edge.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget(scroll);
  content->setObjectName(name + QStringLiteral("_content"));
  auto* column = new QVBoxLayout(content);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // Everything scaled or coloured is set in here, so running it again restyles the column without
  // rebuilding it. The scroller is the content's ancestor and the column is its layout, so the
  // captured pointers hold while the content lives.
  t.bind(content, [&t, scroll, content, column, name] {
    const QString canvas = t.hex(CANVAS);
    scroll->setStyleSheet(canvas_scroll_qss(t, name));
    content->setStyleSheet(QStringLiteral("QWidget#%1_content { background: %2; }").arg(name, canvas));
    column->setContentsMargins(t.px(SPACE_PAGE), t.px(SPACE_5), t.px(SPACE_PAGE), t.px(SPACE_PAGE));
    column->setSpacing(t.px(SPACE_4));
  });
  if (out_scroll) *out_scroll = scroll;
  return column;
}

// The exclusive group keeps one segment checked at a time. Each value serves as the button's text,
// its accessible name and the key for later lookups, so the values should differ from one another.
SegmentedChoice::SegmentedChoice(ThemeManager& t, QWidget* parent, const QStringList& values,
                                 const QString& accessible_name)
    : QFrame(parent), group_(new QButtonGroup(this)) {
  setAccessibleName(accessible_name);
  group_->setExclusive(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  SegmentedRecipe recipe = segmented_style();
  recipe.height = CONTROL_SM;
  for (const QString& value : values) {
    auto* b = new QPushButton(value, this);
    b->setObjectName(QStringLiteral("segment_") + value);
    b->setAccessibleName(value);
    b->setCheckable(true);
    t.style_segment(b, recipe);
    group_->addButton(b);
    row->addWidget(b);
    segments_.push_back(b);
  }
  // The first value is the starting choice; with an empty list nothing is checked and value()
  // gives an empty string.
  if (!segments_.empty()) segments_.front()->setChecked(true);
}

QString SegmentedChoice::value() const {
  QAbstractButton* b = group_->checkedButton();
  return b ? b->text() : QString();
}

// An unknown value leaves the present choice alone. Checking a segment makes the group uncheck the
// one before it.
void SegmentedChoice::set_value(const QString& value) {
  if (QAbstractButton* b = segment(value)) b->setChecked(true);
}

QAbstractButton* SegmentedChoice::segment(const QString& value) const {
  for (QAbstractButton* b : segments_)
    if (b->text() == value) return b;
  return nullptr;
}

QFrame* filled_frame(ThemeManager& t, QWidget* parent, const char* name, ColorPair fill, int radius) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  t.style_frame(frame, FrameRecipe{fill, radius, 0, BORDER});
  return frame;
}

QDialog* make_page_dialog(ThemeManager& t, QWidget* owner, const char* name, const QString& title, int w, int h) {
  auto* dialog = new QDialog(owner->window());
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setWindowTitle(title);
  dialog->setAccessibleName(title);
  dialog->setModal(true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The function keeps the name as a bare pointer and reads it on every run, so the characters
  // must outlive the dialog, as a string literal does.
  t.bind(dialog, [&t, dialog, name, w, h] {
    dialog->resize(t.px(w), t.px(h));
    dialog->setStyleSheet(
        QStringLiteral("QDialog#%1 { background: %2; }").arg(QString::fromLatin1(name), t.hex(SURFACE)));
  });
  return dialog;
}

QVBoxLayout* clear_scroll(QWidget* parent, QVBoxLayout* into, const QString& name, QWidget** body_out) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Without a sideways bar, content that cannot shrink to the width of the viewport is cut off at
  // the edge.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName(name + QStringLiteral("_body"));
  scroll->setWidget(body);
  // The viewport lies between the scroller and the body and paints its own background, so it needs
  // a name for the transparent rule to reach it.
  scroll->viewport()->setObjectName(name + QStringLiteral("_viewport"));
  scroll->setStyleSheet(QStringLiteral("QScrollArea#%1, QWidget#%1_viewport, QWidget#%1_body { background: "
                                       "transparent; }")
                            .arg(name));
  into->addWidget(scroll, 1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  if (body_out) *body_out = body;
  return column;
}

Discards::~Discards() {
  // A widget the event loop has already deleted reads as null here, and deleting null does
  // nothing.
  for (const QPointer<QWidget>& w : pending_) delete w.data();
}

// The widget must not be null. Entries already deleted are dropped first, so the list does not
// grow with every redraw.
void Discards::discard(QWidget* widget) {
  std::erase_if(pending_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  // A widget without a parent counts as a window of its own, so it is hidden before it is
  // detached.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
  pending_.emplace_back(widget);
}

void Discards::clear_layout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      discard(w);
    } else if (QLayout* inner = item->layout()) {
      clear_layout(inner);
    }
    // For a widget this frees only the layout's item, since the widget itself went to discard().
    // For a nested layout the item is the layout, which is why it is emptied first. Spacers simply
    // end here.
    delete item;
  }
}

// Only a Failure is turned into a box and a false result; any other exception passes through to
// the caller. After a successful save report_set_aside is not run.
bool save_or_tell(const PagePrompts& prompts, const std::function<void()>& save,
                  const std::function<void()>& report_set_aside) {
  try {
    save();
    return true;
  } catch (const Failure& e) {
    report_set_aside();
    prompts.error(QStringLiteral("Not saved"), QString::fromUtf8(e.what()));
    return false;
  }
}

void show_set_aside_notices(const PagePrompts& prompts) {
  for (const SetAsideNotice& notice : take_set_aside_notices())
    if (prompts.warning) prompts.warning(QString::fromUtf8(SET_ASIDE_TITLE), qstr(damaged_file_report(notice)));
}

}  // namespace penrova::ui
