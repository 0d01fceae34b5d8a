// Page prompts that record what a page would have shown instead of opening
// boxes, and answer every question with `answer`.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "penrova/gui/design/prompts.h"

namespace penrova::ui {

struct RecordedPrompts {
  std::vector<std::pair<QString, QString>> shown;  // (title, text)
  QMessageBox::StandardButton answer = QMessageBox::Yes;

  PagePrompts prompts() {
    PagePrompts p;
    auto record = [this](const QString& title, const QString& text) { shown.emplace_back(title, text); };
    p.warning = record;
    p.info = record;
    p.error = record;
    p.ask = [this](const QString& title, const QString& text, bool) {
      shown.emplace_back(title, text);
      return answer;
    };
    return p;
  }
  QStringList titles() const {
    QStringList out;
    for (const auto& m : shown) out << m.first;
    return out;
  }
};

}  // namespace penrova::ui
