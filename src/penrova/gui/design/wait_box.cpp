#include "penrova/gui/design/wait_box.h"

#include <QKeyEvent>
#include <QProgressDialog>
#include <QWidget>

#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

namespace {

// A box nobody can give up stays until its call ends: the teacher's close
// (window button, Escape) is refused; end() removes this filter first.
class RefuseClose : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    return false;
  }
};

}  // namespace

WaitBox::WaitBox(QWidget* owner, const char* name, const QString& title)
    : owner_(owner), name_(QString::fromLatin1(name)), title_(title) {}

WaitBox::~WaitBox() { end(); }

void WaitBox::begin(ThemeManager& t, const QString& text, std::function<void()> on_close) {
  end();
  on_close_ = std::move(on_close);
  box_ = new QProgressDialog(text, QString(), 0, 0, owner_->window());
  box_->setObjectName(name_);
  box_->setAccessibleName(text);
  box_->setWindowTitle(title_);
  box_->setCancelButton(nullptr);
  box_->setWindowModality(Qt::ApplicationModal);
  box_->setMinimumDuration(0);
  box_->setAutoClose(false);
  box_->setAutoReset(false);
  box_->setStyleSheet(
      QStringLiteral("QProgressDialog { background: %1; } QLabel { color: %2; background: transparent; }")
          .arg(t.hex(SURFACE), t.hex(INK)));
  box_->setFont(t.font(font_body()));
  if (on_close_) {
    // Closing the box (its window's close button, Escape) gives up the call.
    QObject::connect(box_, &QProgressDialog::canceled, box_, [this] { close_for_tests(); });
    QObject::connect(box_, &QDialog::rejected, box_, [this] { close_for_tests(); });
  } else {
    box_->setWindowFlag(Qt::WindowCloseButtonHint, false);
    refuse_close_ = new RefuseClose(box_);
    box_->installEventFilter(refuse_close_);
  }
  box_->show();
}

void WaitBox::close_for_tests() {
  if (!box_) return;
  if (!on_close_) {
    box_->close();  // refused: the box stays
    return;
  }
  std::function<void()> on_close = std::move(on_close_);
  on_close_ = nullptr;
  end();
  if (on_close) on_close();
}

void WaitBox::end() {
  if (!box_) return;
  on_close_ = nullptr;
  // Closing emits canceled too: only the teacher's closing gives up the call.
  QObject::disconnect(box_, &QProgressDialog::canceled, nullptr, nullptr);
  QObject::disconnect(box_, &QDialog::rejected, nullptr, nullptr);
  if (refuse_close_) box_->removeEventFilter(refuse_close_);
  refuse_close_ = nullptr;
  box_->close();
  box_->deleteLater();
  box_ = nullptr;
}

}  // namespace penrova::ui
