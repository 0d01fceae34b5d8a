// What a screen reader hears from the window's labels: an information label
// is read as its text, whatever it says now; decorations are not read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <memory>

#include "penrova/app/application.h"
#include "penrova/gui/design/decoration.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/design/qt_convert.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

class AccessibleLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    app_ = std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                         WindowOptions{.screen_size = QSize(1366, 768)});
    window_ = &app_->window();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
  void TearDown() override { app_.reset(); }

  testing::TempAppDir app_dir_;
  std::unique_ptr<Application> app_;
  PenrovaApp* window_ = nullptr;
};

QString spoken_name(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface == nullptr ? QString() : iface->text(QAccessible::Name);
}

TEST_F(AccessibleLabels, InformationLabelsAreReadAsTheirTextOnEveryPage) {
  for (const char* key : {"camera", "upload", "rubrics", "answer_keys", "history", "settings"}) {
    window_->show_page(key);
    QWidget* page = window_->page(key);
    ASSERT_NE(page, nullptr) << key;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (is_decoration(label) || label->text().isEmpty()) continue;
      // A fixed name would be read instead of whatever the label shows later.
      // A cut label is named by its whole text, which it keeps up to date.
      if (auto* eliding = qobject_cast<ElidingLabel*>(label)) {
        EXPECT_EQ(label->accessibleName(), eliding->full_text()) << key << " " << to_std(label->objectName());
      } else {
        EXPECT_TRUE(label->accessibleName().isEmpty())
            << key << " " << to_std(label->objectName()) << " is named \"" << to_std(label->accessibleName())
            << "\" but shows \"" << to_std(label->text()) << "\"";
      }
    }
  }

  // The connection check's result is heard as the result itself.
  window_->show_page("settings");
  auto* result = window_->page("settings")->findChild<QLabel*>("connection_result");
  ASSERT_NE(result, nullptr);
  result->setText(QStringLiteral("Connected. The service answered in 0.4 s."));
  EXPECT_EQ(spoken_name(result), QStringLiteral("Connected. The service answered in 0.4 s."));
}

TEST_F(AccessibleLabels, CardShadowsAreLeftOutOfWhatIsRead) {
  int shadows = 0;
  for (const char* key : {"camera", "upload", "rubrics", "answer_keys", "history", "settings"}) {
    window_->show_page(key);
    for (QLabel* shadow : window_->page(key)->findChildren<QLabel*>("card_shadow")) {
      ++shadows;
      EXPECT_TRUE(is_decoration(shadow));
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shadow);
      ASSERT_NE(iface, nullptr);
      EXPECT_TRUE(iface->state().invisible) << key;
      EXPECT_EQ(iface->role(), QAccessible::NoRole) << key;
      EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty()) << key;
    }
  }
  EXPECT_GT(shadows, 5);
}

}  // namespace
}  // namespace penrova::ui
