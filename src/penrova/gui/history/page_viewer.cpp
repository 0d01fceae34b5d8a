/*
 * Shows the pages of one entry in a separate window, one at a time, with zooming and stepping
 * between pages. PageViewer decodes the current page into source_ and keeps the zoom; a change of
 * page, zoom or fit ends in draw, which gives PageCanvas a pointer to that image and the size to
 * draw it at. The canvas only paints. The viewer does not close itself: the close button, Escape
 * and the window's own close all emit close_requested and leave the rest to the receiver.
 */
#include "penrova/gui/history/page_viewer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/history/history_texts.h"
#include "penrova/history/viewer_zoom.h"

namespace penrova::ui {

using namespace theme;
namespace hv = history_view;

namespace {

// The size set before the window is maximised, which it can fall back to when it is restored.
constexpr int FALLBACK_WIDTH = 1100;
constexpr int FALLBACK_HEIGHT = 800;
constexpr int GLYPH_SIZE = 16;

ButtonRecipe bar_button(int width, int height, FontSpec font) {
  ButtonRecipe r = btn_secondary(height);
  r.fill = SECONDARY;
  r.hover = SECONDARY_HOVER;
  r.text = INK;
  r.width = width;
  r.font = font;
  return r;
}

bool is_zoom_in(const QKeyEvent* key) {
  // The equals key counts as plus because many keyboards have both signs on one key, so Ctrl works
  // there without Shift.
  return (key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal);
}
bool is_zoom_out(const QKeyEvent* key) {
  return (key->modifiers() & Qt::ControlModifier) && key->key() == Qt::Key_Minus;
}

}  // namespace

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("viewer_page"));
  setAccessibleName(QStringLiteral("Page image"));
}

// Keeps the pointer, not a copy, so the image must stay alive until the next show_image or
// show_message. PageViewer meets this by passing its own member source_.
void PageCanvas::show_image(const QImage* image, QSize drawn) {
  image_ = image;
  message_.clear();
  setFixedSize(drawn);
  update();
}

void PageCanvas::show_message(const QString& text) {
  image_ = nullptr;
  message_ = text;
  // The canvas shrinks to the text plus 40 pixels each way, which leaves 20 on every side of the
  // centred message.
  setFixedSize(QFontMetrics(font()).boundingRect(text).size() + QSize(40, 40));
  update();
}

void PageCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const ThemeManager& t = ThemeManager::of(this);
  painter.fillRect(event->rect(), t.color(CANVAS));
  if (!image_ || image_->isNull()) {
    painter.setPen(t.color(SLATE));
    painter.drawText(rect(), Qt::AlignCenter, message_);
    return;
  }
  // Only the exposed part is scaled: the rest of a large zoom costs nothing.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Image pixels per screen pixel. For an image 2000 wide drawn at 1000 this is 2, so an exposed
  // strip starting at x 100 and 50 wide is taken from x 200, 100 wide, in the image.
  const double sx = static_cast<double>(image_->width()) / width();
  const double sy = static_cast<double>(image_->height()) / height();
  const QRect target = event->rect();
  const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
  painter.drawImage(QRectF(target), *image_, source);
}

PageViewer::PageViewer(QWidget* window, ThemeManager& theme, std::vector<std::string> pages, long long index,
                       std::string student)
    : QDialog(window), theme_(theme), pages_(std::move(pages)), student_(std::move(student)) {
  // The size is taken from the member because the pages argument has already been moved from.
  index_ = hv::clamp_page(index, pages_.size());
  setObjectName(QStringLiteral("page_viewer"));
  setWindowTitle(QString::fromUtf8(hv::VIEWER_TITLE));
  setAccessibleName(QString::fromUtf8(hv::VIEWER_TITLE));
  setModal(false);
  build();
}

void PageViewer::build() {
  ThemeManager& t = theme_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("viewer_bar"));
  t.style_frame(bar, FrameRecipe{SURFACE, 0, 0, BORDER});
  auto* row = new QHBoxLayout(bar);
  caption_ = new TextLabel(bar);
  caption_->setObjectName(QStringLiteral("viewer_caption"));
  t.style_label(caption_, INK, font_body_bold());
  row->addWidget(caption_, 1);

  const FontSpec glyph{Face::icon, GLYPH_SIZE, false};
  // Creates a bar button and adds it to the row at once, so the order of the calls below is the
  // order on the bar. The accessible text also serves as the tooltip.
  auto add_button = [&](const QString& text, const QString& accessible, const char* name, const ButtonRecipe& r) {
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessible);
    button->setFocusPolicy(Qt::NoFocus);  // the keys belong to the viewer
    t.style_button(button, r);
    tooltip::attach(button, accessible);
    row->addWidget(button);
    return button;
  };
  // "−" and "+" in the text face: the two magnifier glyphs differ by a stroke
  // too small to tell apart at a glance.
  const FontSpec sign{Face::ui, GLYPH_SIZE + 4, true};
  auto* out = add_button(QStringLiteral("\u2212"), QStringLiteral("Zoom out (\u2212)"), "viewer_zoom_out",
                         bar_button(40, 30, sign));
  // The factor is the reciprocal of the one for zooming in, so the two buttons are opposite steps:
  // a step of 1.25 would give 0.8 here.
  connect(out, &QPushButton::clicked, this, [this] { zoom_by(1.0 / hv::ZOOM_STEP); });
  auto* in = add_button(QStringLiteral("+"), QStringLiteral("Zoom in (+)"), "viewer_zoom_in", bar_button(40, 30, sign));
  connect(in, &QPushButton::clicked, this, [this] { zoom_by(hv::ZOOM_STEP); });
  auto* fit_button = add_button(QString::fromUtf8(hv::FIT_LABEL), QStringLiteral("Fit the page"), "viewer_fit",
                                bar_button(50, 30, font_button()));
  connect(fit_button, &QPushButton::clicked, this, &PageViewer::fit);
  // Stepping makes sense only with several pages, so a single page gets no Previous or Next
  // button.
  if (pages_.size() > 1) {
    auto* prev = add_button(icons::with_label(icons::CHEVRON_LEFT, QString::fromUtf8(hv::PREV_LABEL)),
                            QStringLiteral("Previous page"), "viewer_prev", bar_button(70, 30, font_button()));
    connect(prev, &QPushButton::clicked, this, [this] { step(-1); });
    auto* next = add_button(QString::fromUtf8(hv::NEXT_LABEL) + "  " + QString::fromUtf8(icons::CHEVRON_RIGHT),
                            QStringLiteral("Next page"), "viewer_next", bar_button(70, 30, font_button()));
    connect(next, &QPushButton::clicked, this, [this] { step(+1); });
  }
  row->addSpacing(t.px(SPACE_5));
  ButtonRecipe close_recipe = bar_button(44, 32, glyph);
  close_recipe.hover = DANGER;
  auto* close =
      add_button(QString::fromUtf8(icons::CLOSE), QStringLiteral("Close the viewer"), "viewer_close", close_recipe);
  connect(close, &QPushButton::clicked, this, &PageViewer::close_requested);
  t.bind(bar, [&t, row] {
    row->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    row->setSpacing(t.px(SPACE_3));
  });
  column->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("viewer_scroll"));
  scroll_->setAccessibleName(QStringLiteral("Page"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setFocusPolicy(Qt::NoFocus);
  canvas_ = new PageCanvas(scroll_);
  scroll_->setWidget(canvas_);
  // Two filters are needed because the events arrive at different objects: wheel events at the
  // viewport, and the resize that eventFilter looks for at the scroll area itself.
  scroll_->viewport()->installEventFilter(this);
  scroll_->installEventFilter(this);
  t.bind(scroll_, [&t, this] {
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#viewer_scroll, QScrollArea#viewer_scroll > QWidget "
                                          "{ background: %1; border: none; }")
                               .arg(t.hex(CANVAS)));
    canvas_->setFont(t.font(font_body()));
    setStyleSheet(QStringLiteral("QDialog#page_viewer { background: %1; }").arg(t.hex(CANVAS)));
  });
  column->addWidget(scroll_, 1);
}

// Shows the first page at full scale at once, then fits it after a short delay, since the
// maximised size may not be in place right after showMaximized returns. The timer is tied to the
// viewer, so it does nothing if the viewer is gone by then. Focus goes to the dialog so that
// keyPressEvent gets the keys.
void PageViewer::open() {
  resize(FALLBACK_WIDTH, FALLBACK_HEIGHT);
  showMaximized();
  load_current();
  QTimer::singleShot(hv::FIT_DELAY_MS, this, &PageViewer::fit);
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

void PageViewer::load_current() {
  if (pages_.empty()) return;
  QImageReader reader(qstr(pages_[index_]));
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) {
    // An empty source_ makes draw, zoom_by and fit return early, so none of them can replace the
    // message with an image.
    source_ = QImage();
    canvas_->show_message(qstr(hv::page_open_failure(to_std(reader.errorString()))));
    return;
  }
  source_ = std::move(image);
  caption_->setText(qstr(hv::viewer_caption(student_, index_, pages_.size())));
  // A new page starts at full scale and not fitted; a caller that wants it fitted calls fit
  // afterwards, as step does.
  zoom_ = 1.0;
  fitted_ = false;
  draw();
}

void PageViewer::draw() {
  if (source_.isNull()) return;
  const hv::DrawnSize size = hv::drawn_size(source_.width(), source_.height(), zoom_);
  canvas_->show_image(&source_, QSize(size.width, size.height));
}

void PageViewer::zoom_by(double factor) {
  if (source_.isNull()) return;
  zoom_ = hv::zoom_by(zoom_, factor);
  // A zoom by hand clears the flag, so a later resize no longer overrides the chosen zoom.
  fitted_ = false;
  draw();
}

void PageViewer::fit() {
  if (source_.isNull()) return;
  // Measures the scroll area, not its viewport, because the viewport shrinks when scroll bars
  // appear and the result would then depend on the zoom before.
  zoom_ = hv::fit_zoom(scroll_->width(), scroll_->height(), source_.width(), source_.height());
  fitted_ = true;
  draw();
}

void PageViewer::step(int by) {
  if (pages_.empty()) return;
  index_ = hv::step_page(index_, by, pages_.size());
  load_current();
  fit();
}

// Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the same
// key arrive as an ordinary key press, which keyPressEvent then handles.
bool PageViewer::event(QEvent* event) {
  // Ctrl+plus and Ctrl+minus zoom the page here, not the whole interface.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (is_zoom_in(key) || is_zoom_out(key)) {
      event->accept();
      return true;
    }
  }
  return QDialog::event(event);
}

void PageViewer::keyPressEvent(QKeyEvent* event) {
  if (is_zoom_in(event)) {
    zoom_by(hv::ZOOM_STEP);
  } else if (is_zoom_out(event)) {
    zoom_by(1.0 / hv::ZOOM_STEP);
  } else if (event->key() == Qt::Key_Escape) {
    emit close_requested();
  } else {
    // Keys not handled here go to QDialog, and the early return leaves the event as QDialog marked
    // it.
    QDialog::keyPressEvent(event);
    return;
  }
  event->accept();
}

void PageViewer::closeEvent(QCloseEvent* event) {
  event->ignore();  // the page closes it, so its state is cleared first
  emit close_requested();
}

// QDialog would hide the window here. The base is not called, so this route also ends in the
// signal alone.
void PageViewer::reject() { emit close_requested(); }

bool PageViewer::eventFilter(QObject* watched, QEvent* event) {
  // A fitted page stays fitted while the window settles or is resized; the
  // first zoom by hand ends that.
  if (watched == scroll_ && event->type() == QEvent::Resize && fitted_) fit();
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Only a wheel turn with Ctrl is taken; returning true then stops the page from scrolling as
    // well. Without Ctrl the event passes on and scrolls as usual.
    if (wheel->modifiers() & Qt::ControlModifier) {
      zoom_by(wheel->angleDelta().y() > 0 ? hv::ZOOM_STEP : 1.0 / hv::ZOOM_STEP);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace penrova::ui
