// Card shadows: the two-mode images, their cache and the Card that shows them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/shadow.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {
namespace {

using namespace theme;

TEST(ShadowImage, BitmapsInPixelsShownAtTheirSizeInInterfaceUnits) {
  clear_shadow_cache();
  // The size passed in is in pixels, and display_size is that size divided by the scaling: 400 /
  // 1.25 = 320 and 300 / 1.25 = 240.
  const ShadowImagePtr image = image_for(400, 300, RADIUS_LG, "sm", CANVAS, 1.25);
  EXPECT_EQ(image->light.size(), QSize(400, 300));
  EXPECT_EQ(image->dark.size(), QSize(400, 300));
  EXPECT_EQ(image->display_size, QSize(320, 240));
  // Each mode blends onto its own backdrop colour.
  EXPECT_EQ(image->light.toImage().pixelColor(0, 0), QColor(CANVAS.light));
  // The corner pixel lies beyond the reach of the shadow, so it shows the bare backdrop.
  EXPECT_EQ(image->dark.toImage().pixelColor(0, 0), QColor(CANVAS.dark));
  // Comparing addresses shows that for_mode returns a reference to the stored bitmap and not a
  // copy.
  EXPECT_EQ(&image->for_mode(true), &image->dark);
  // A scaling of 0 reads as 1.
  EXPECT_EQ(image_for(401, 299, RADIUS_LG, "sm", CANVAS, 0)->display_size, QSize(400, 300));
}

TEST(ShadowImage, NearbySizesShareOneBitmapAndUnreadableColoursFail) {
  clear_shadow_cache();
  // Sizes snap to the nearest multiple of 4, with halves going to the even multiple: 6 / 4 = 1.5
  // and 10 / 4 = 2.5 both become 2, so both widths are drawn as 8.
  const ShadowImagePtr six = image_for(6, 100, RADIUS_LG, "xs", CANVAS);
  const ShadowImagePtr ten = image_for(10, 100, RADIUS_LG, "xs", CANVAS);
  EXPECT_EQ(six.get(), ten.get());
  EXPECT_EQ(six->light.width(), 8);
  EXPECT_EQ(shadow_cache_size(), 1u);
  // An unknown level is "md"'s image.
  EXPECT_EQ(image_for(400, 300, RADIUS_LG, "nope", CANVAS).get(), image_for(400, 300, RADIUS_LG, "md", CANVAS).get());
  // Both modes are drawn together, so each half of the pair must be a readable colour. In the next
  // case the light half is fine and the dark one alone makes the call fail.
  EXPECT_THROW(image_for(400, 300, RADIUS_LG, "md", TRANSPARENT), std::invalid_argument);
  EXPECT_THROW(image_for(400, 300, RADIUS_LG, "md", ColorPair{"#FFFFFF", "dark"}), std::invalid_argument);
}

TEST(ShadowImage, TheNinetySeventhSizeEvictsTheFirstEvenRightAfterItsUse) {
  clear_shadow_cache();
  // Holding this pointer keeps the evicted image alive, so its address cannot be reused and the
  // last comparison is reliable.
  const ShadowImagePtr first = image_for(40, 40, RADIUS_LG, "xs", CANVAS);
  // Steps of 4 survive the snapping, so the widths 40 to 420 make 96 different entries and fill
  // the cache.
  for (int i = 1; i < 96; ++i) image_for(40 + 4 * i, 40, RADIUS_LG, "xs", CANVAS);
  EXPECT_EQ(shadow_cache_size(), 96u);
  EXPECT_EQ(image_for(40, 40, RADIUS_LG, "xs", CANVAS).get(), first.get());  // a hit...
  // Width 424 is the 97th entry. The cache drops the one that was added first, not the one used
  // longest ago.
  image_for(40 + 4 * 96, 40, RADIUS_LG, "xs", CANVAS);
  EXPECT_EQ(shadow_cache_size(), 96u);
  EXPECT_NE(image_for(40, 40, RADIUS_LG, "xs", CANVAS).get(), first.get());  // ...did not keep it
}

// A window holding one card in a layout, as pages hold theirs.
struct CardWindow {
  // The window owns the layout and the card, so both go when it is destroyed. theme is declared
  // before window and therefore outlives the card that refers to it.
  explicit CardWindow(std::string level = "sm", ColorPair base = CANVAS) {
    // Fixed before the card is built, so the bitmap shown does not depend on the desktop's own
    // setting.
    theme.set_appearance(Appearance::light);
    layout->setContentsMargins(0, 0, 0, 0);
    card = new Card(theme, &window, std::move(level), RADIUS_LG, SURFACE, true, base);
    // The layout takes the outer container, not the card, because the container also holds the
    // shadow around it.
    layout->addWidget(card->outer());
    window.resize(400, 300);
    window.show();
  }
  // Runs the event loop until the delayed redraw is done, for at most five seconds. Tests call it
  // before they look at the shadow.
  void settle() { QTRY_VERIFY_WITH_TIMEOUT(!card->redraw_pending(), 5000); }
  const QLabel* label() const { return card->outer()->findChild<QLabel*>(QStringLiteral("card_shadow")); }

  ThemeManager theme;
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  Card* card = nullptr;
};

TEST(Card, SitsInsideItsMarginAndDrawsItsShadowOnceTheSizeSettles) {
  clear_shadow_cache();
  CardWindow w;
  auto* child = new QLabel(QStringLiteral("inside"), w.card);
  EXPECT_EQ(child->parentWidget(), w.card);
  EXPECT_EQ(w.card->parentWidget(), w.card->outer());
  EXPECT_EQ(w.card->margin(), 15);
  w.settle();
  EXPECT_EQ(w.card->outer()->size(), QSize(400, 300));
  // The margin is taken off on both sides: 400 - 2 x 15 = 370 and 300 - 2 x 15 = 270.
  EXPECT_EQ(w.card->geometry(), QRect(15, 15, 370, 270));
  ASSERT_TRUE(w.card->shadow_image());
  EXPECT_EQ(w.label()->pixmap().size(), QSize(400, 300));
  EXPECT_EQ(w.label()->pos(), QPoint(0, 0));
  // Behind the card: first in stacking order.
  EXPECT_EQ(w.card->outer()->children().indexOf(const_cast<QLabel*>(w.label())), 0);

  // A resize waits for the pause, then draws the new size (snapped).
  const ShadowImagePtr before = w.card->shadow_image();
  w.window.resize(503, 301);
  // Delivers the events already queued without waiting for the pause to run out, so the redraw is
  // still pending and the old image still in place.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(w.card->redraw_pending());
  EXPECT_EQ(w.card->shadow_image().get(), before.get());
  w.settle();
  // 503 snaps up to 504 and 301 down to 300, so the bitmap can differ from the container by a
  // pixel or so.
  EXPECT_EQ(w.card->shadow_image()->light.size(), QSize(504, 300));
  EXPECT_EQ(w.label()->pixmap().size(), QSize(504, 300));
}

TEST(Card, AppearanceSwitchShowsTheOtherBitmapWithoutRendering) {
  clear_shadow_cache();
  CardWindow w;
  w.settle();
  const ShadowImagePtr drawn = w.card->shadow_image();
  ASSERT_TRUE(drawn);
  // QPixmap has no comparison of its own, so the contents are compared as images.
  EXPECT_EQ(w.label()->pixmap().toImage(), drawn->light.toImage());
  const std::size_t cached = shadow_cache_size();
  w.theme.set_appearance(Appearance::dark);
  EXPECT_EQ(w.label()->pixmap().toImage(), drawn->dark.toImage());
  w.settle();
  // The same image object and an unchanged cache count show that the switch picked the other
  // bitmap of the pair and drew nothing new.
  EXPECT_EQ(w.card->shadow_image().get(), drawn.get());
  EXPECT_EQ(shadow_cache_size(), cached);
}

TEST(Card, MarginAndShadowFollowTheInterfaceScale) {
  clear_shadow_cache();
  CardWindow w;
  w.settle();
  w.theme.set_scale(1.5);
  w.settle();
  EXPECT_EQ(w.card->geometry().topLeft(), QPoint(23, 23));  // 15 x 1.5, rounded as the theme rounds
  ASSERT_TRUE(w.card->shadow_image());
  // The window keeps its size, so the bitmap does too. In interface units it shrinks: 400 / 1.5 is
  // 266.7, rounded to 267, and 300 / 1.5 is 200.
  EXPECT_EQ(w.card->shadow_image()->light.size(), QSize(400, 300));
  EXPECT_EQ(w.card->shadow_image()->display_size, QSize(267, 200));
}

TEST(Card, TooSmallForAShadowOrAnUnreadableBackdropDrawsNone) {
  clear_shadow_cache();
  {
    CardWindow w("md");
    // A fixed size overrides the minimum that the layout would otherwise impose on the window.
    w.window.setFixedSize(20, 20);
    w.settle();
    EXPECT_FALSE(w.card->shadow_image());
  }
  {
    // image_for throws for this backdrop, as tested above. The card turns that into having no
    // shadow and lets no exception out.
    CardWindow w("sm", TRANSPARENT);
    w.settle();
    EXPECT_FALSE(w.card->shadow_image());
    EXPECT_TRUE(w.label()->pixmap().isNull());
  }
}

TEST(Card, HidingTheCardHidesItsShadowAndDestroyingItRemovesBoth) {
  CardWindow w;
  w.card->hide();
  EXPECT_FALSE(w.card->outer()->isVisible());
  EXPECT_FALSE(w.card->isVisible());
  w.card->show();
  EXPECT_TRUE(w.card->outer()->isVisible());
  EXPECT_TRUE(w.card->isVisible());
  w.card->setVisible(false);
  EXPECT_FALSE(w.card->outer()->isVisible());
  w.card->outer()->show();  // the container brings the card back with it
  EXPECT_TRUE(w.card->isVisible());

  // A QPointer turns null when its widget is destroyed, so the container can be watched after the
  // card is gone.
  QPointer<QWidget> outer = w.card->outer();
  delete w.card;
  // Deleting the card hides the container at once, but the container itself is destroyed later by
  // the event loop, hence the polling below.
  EXPECT_FALSE(outer->isVisible());
  QTRY_VERIFY(outer.isNull());

  // Removing the container takes the card along.
  CardWindow other;
  QPointer<Card> card = other.card;
  // In this direction the card is a plain child and dies within the delete, so no waiting is
  // needed.
  delete other.card->outer();
  EXPECT_TRUE(card.isNull());
}

}  // namespace
}  // namespace penrova::ui
