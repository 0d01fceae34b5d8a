/*
 * Builds two widgets that pages place in their layouts: a button drawn from a theme recipe and a
 * scroll area that lets the surface behind it show. Object names matter here, since the scroller's
 * style sheet finds its parts by name.
 */
#include "penrova/ui/page_parts.h"

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>

namespace penrova::ui {

QPushButton* make_button(ThemeManager& t, QWidget* parent, const QString& text, const char* name,
                         const theme::ButtonRecipe& recipe) {
  // Qt reads a single "&" in button text as a shortcut mark, so "Q&A" is passed as "Q&&A"; the
  // accessible name keeps the plain text.
  auto* button = new QPushButton(QString(text).replace('&', QStringLiteral("&&")), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(text);
  t.style_button(button, recipe);
  return button;
}

QScrollArea* transparent_scroll(QWidget* parent, const QString& name, Qt::ScrollBarPolicy sideways) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name + QStringLiteral("_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(sideways);
  auto* content = new QWidget(scroll);
  content->setObjectName(name + QStringLiteral("_content"));
  scroll->setWidget(content);
  scroll->viewport()->setObjectName(name + QStringLiteral("_viewport"));
  // The selectors go by name so that widgets placed inside the content keep their own backgrounds;
  // arg() fills in each %1, so the name must match the ones set above.
  scroll->setStyleSheet(QStringLiteral("QScrollArea#%1_scroll, QWidget#%1_viewport, QWidget#%1_content "
                                       "{ background: transparent; }")
                            .arg(name));
  return scroll;
}

}  // namespace penrova::ui
