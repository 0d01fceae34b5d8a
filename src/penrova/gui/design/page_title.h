// The one page title per screen (font_page_title, INK), shared by every page.
#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

/// A page-title label styled through `theme`, object name "page_title".
inline QLabel* make_page_title(ThemeManager& theme, QWidget* parent, const QString& title) {
  auto* label = new TextLabel(title, parent);
  label->setObjectName(QStringLiteral("page_title"));
  theme.style_label(label, theme::INK, theme::font_page_title());
  return label;
}

/// Lays out a page that so far shows only its title, with the page margins.
inline void build_title_only_page(QWidget* page, ThemeManager& theme, const QString& title) {
  auto* column = new QVBoxLayout(page);
  column->addWidget(make_page_title(theme, page, title));
  column->addStretch(1);
  theme.bind(page, [&theme, column] {
    column->setContentsMargins(theme.px(theme::SPACE_PAGE), theme.px(theme::SPACE_5), theme.px(theme::SPACE_PAGE),
                               theme.px(theme::SPACE_PAGE));
  });
}

}  // namespace penrova::ui
