#include "penrova/gui/design/card.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "penrova/gui/design/decoration.h"
#include "penrova/gui/design/text_label.h"

namespace penrova::ui {
namespace {

// The transparent container a card and its shadow live in. It notes when it
// is being destroyed, so a card going with it does not try to remove it. The
// note lives outside the container: by the time its children go, the
// container is no longer a CardOuter.
class CardOuter : public QWidget {
 public:
  using QWidget::QWidget;
  ~CardOuter() override { *dying = true; }
  std::shared_ptr<bool> dying = std::make_shared<bool>(false);
};

QWidget* make_outer(QWidget* parent) {
  auto* outer = new CardOuter(parent);
  outer->setObjectName(QStringLiteral("card_outer"));
  return outer;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Card::Card(ThemeManager& theme, QWidget* parent, std::string level, int radius, ColorPair fill, bool border,
           ColorPair base)
    : QFrame(make_outer(parent)),
      theme_(theme),
      level_(std::move(level)),
      radius_(radius),
      base_(base),
      margin_(shadow::padding_for(level_)),
      outer_(parentWidget()),
      outer_dying_(static_cast<CardOuter*>(parentWidget())->dying) {
  setObjectName(QStringLiteral("card"));
  theme.style_frame(this, theme::FrameRecipe{fill, radius, border ? 1 : 0, theme::BORDER});

  auto* grid = new QGridLayout(outer_);
  grid->setSpacing(0);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 1);
  grid->addWidget(this, 0, 0);

  shadow_label_ = new TextLabel(outer_);
  shadow_label_->setObjectName(QStringLiteral("card_shadow"));
  mark_decoration(shadow_label_);
  shadow_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  shadow_label_->move(0, 0);
  shadow_label_->lower();

  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &Card::on_timer);
  outer_->installEventFilter(this);

  theme.bind(shadow_label_, [this, grid] {
    const int m = theme_.px(margin_);
    grid->setContentsMargins(m, m, m, m);
    // A new mode only picks the other bitmap; a new scale draws afresh.
    show_current_mode();
    schedule_redraw();
  });
}

Card::~Card() {
  debounce_.cancel();
  if (outer_ && !*outer_dying_) {
    outer_->hide();
    outer_->deleteLater();
  }
}

void Card::setVisible(bool visible) {
  if (!outer_) {
    QFrame::setVisible(visible);
    return;
  }
  outer_->setVisible(visible);
  // The card itself stays shown inside its container, so showing the
  // container again brings both back.
  QFrame::setVisible(true);
}

bool Card::eventFilter(QObject* watched, QEvent* event) {
  if (watched == outer_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) schedule_redraw();
  return QFrame::eventFilter(watched, event);
}

void Card::schedule_redraw() {
  debounce_.request(now_ms());
  timer_->start(debounce_.delay());
}

void Card::on_timer() {
  const std::int64_t now = now_ms();
  if (debounce_.fire(now)) {
    redraw();
  } else if (debounce_.pending()) {
    // A coarse timer may wake a little early.
    timer_->start(std::max(1, debounce_.remaining(now)));
  }
}

void Card::redraw() {
  if (!outer_) return;
  const int width = outer_->width();
  const int height = outer_->height();
  const double scaling = theme_.scale();
  if (!gate_.next(width, height, scaling, theme_.px(margin_))) return;
  try {
    image_ = image_for(width, height, radius_, level_, base_, scaling);
  } catch (const std::exception&) {
    return;  // the old shadow stays
  }
  show_current_mode();
}

void Card::show_current_mode() {
  if (!image_) {
    shadow_label_->clear();
    return;
  }
  const QPixmap& pixmap = image_->for_mode(theme_.is_dark());
  shadow_label_->setPixmap(pixmap);
  shadow_label_->resize(pixmap.size());
  shadow_label_->lower();
}

}  // namespace penrova::ui
