// The one page title per screen (font_page_title, INK), shared by every page.
#pragma once

#include <QLabel>
#include <QString>

#include "penrova/ui/theme.h"

namespace penrova::ui {

/// A page-title label styled through `theme`, object name "page_title".
inline QLabel* make_page_title(ThemeManager& theme, QWidget* parent, const QString& title) {
  auto* label = new QLabel(title, parent);
  label->setObjectName(QStringLiteral("page_title"));
  theme.style_label(label, theme::INK, theme::font_page_title());
  return label;
}

}  // namespace penrova::ui
