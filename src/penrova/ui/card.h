// A card: the level_1 surface (SURFACE fill, RADIUS_LG, 1-pixel BORDER) that
// pages place and fill like any frame. Blurred shadows come later behind the
// same interface: callers that need the full footprint use outer().
#pragma once

#include <QFrame>
#include <string>

#include "penrova/ui/theme.h"

namespace penrova::ui {

class Card : public QFrame {
  Q_OBJECT

 public:
  /// `level` names the shadow level ("xs" ... "xl"; unknown reads as "md"),
  /// `base` the colour of the surface the card sits on.
  Card(ThemeManager& theme, QWidget* parent, std::string level = "md", int radius = theme::RADIUS_LG,
       ColorPair fill = theme::SURFACE, bool border = true, ColorPair base = theme::CANVAS);

  /// The widget to put into layouts: today the card itself.
  QWidget* outer() { return this; }

  const std::string& level() const { return level_; }
  int radius() const { return radius_; }
  ColorPair base() const { return base_; }

 private:
  std::string level_;
  int radius_;
  ColorPair base_;
};

}  // namespace penrova::ui
