/*
 * Sets up a card as a frame drawn by the theme; level, radius and base are stored for the
 * accessors, while fill and border go only into the style recipe.
 */
#include "penrova/ui/card.h"

namespace penrova::ui {

Card::Card(ThemeManager& theme, QWidget* parent, std::string level, int radius, ColorPair fill, bool border,
           ColorPair base)
    : QFrame(parent), level_(std::move(level)), radius_(radius), base_(base) {
  setObjectName(QStringLiteral("card"));
  theme.style_frame(this, theme::FrameRecipe{fill, radius, border ? 1 : 0, theme::BORDER});
}

}  // namespace penrova::ui
