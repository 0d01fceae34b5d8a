// A card: the level_1 surface (SURFACE fill, RADIUS_LG, 1-pixel BORDER) with a
// soft drop shadow behind it. Pages create it, fill it like any frame and
// place outer() in their layouts: the outer container holds the shadow and
// leaves the level's margin around the card for it to bleed into.
#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>
#include <string>

#include "penrova/design/shadow_geometry.h"
#include "penrova/gui/design/shadow.h"
#include "penrova/gui/design/theme.h"

class QLabel;
class QTimer;

namespace penrova::ui {

class Card : public QFrame {
  Q_OBJECT

 public:
  /// `level` names the shadow level ("xs" ... "xl"; unknown reads as "md"),
  /// `fill` the card's own surface, `base` the colour of the surface the card
  /// sits on (the shadow is blended onto it).
  Card(ThemeManager& theme, QWidget* parent, std::string level = "md", int radius = theme::RADIUS_LG,
       ColorPair fill = theme::SURFACE, bool border = true, ColorPair base = theme::CANVAS);
  /// Also removes the outer container, unless it is the one going.
  ~Card() override;

  /// The widget to put into layouts, move and remove: the card's full
  /// footprint, shadow margin included.
  QWidget* outer() const { return outer_; }

  /// Showing or hiding the card shows or hides its shadow with it.
  void setVisible(bool visible) override;

  const std::string& level() const { return level_; }
  int radius() const { return radius_; }
  ColorPair base() const { return base_; }
  /// The shadow margin, in interface units.
  int margin() const { return margin_; }

  /// True while a redraw waits for a resize to settle.
  bool redraw_pending() const { return debounce_.pending(); }
  /// The shadow shown now (null before the first draw).
  const ShadowImagePtr& shadow_image() const { return image_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedule_redraw();
  void on_timer();
  void redraw();
  void show_current_mode();

  ThemeManager& theme_;
  std::string level_;
  int radius_;
  ColorPair base_;
  int margin_;
  QPointer<QWidget> outer_;
  // Set by the container as it is destroyed (it may be destroying this card).
  std::shared_ptr<bool> outer_dying_;
  QLabel* shadow_label_ = nullptr;
  QTimer* timer_ = nullptr;
  shadow::Debounce debounce_;
  shadow::RedrawGate gate_;
  ShadowImagePtr image_;
};

}  // namespace penrova::ui
