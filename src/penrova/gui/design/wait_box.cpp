#include "penrova/gui/design/wait_box.h"

#include <QProgressDialog>
#include <QWidget>

#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

WaitBox::WaitBox(QWidget* owner, const char* name, const QString& title)
    : owner_(owner), name_(QString::fromLatin1(name)), title_(title) {}

WaitBox::~WaitBox() { end(); }

void WaitBox::begin(ThemeManager& t, const QString& text) {
  end();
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
  box_->show();
}

void WaitBox::end() {
  if (!box_) return;
  box_->close();
  box_->deleteLater();
  box_ = nullptr;
}

}  // namespace penrova::ui
