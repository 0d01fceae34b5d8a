// The wheel over a drop-down, the student box or a spin box scrolls the form
// unless that control has keyboard focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/wheel_guard.h"

namespace penrova::ui {
namespace {

// A scrolling form like the grading form: a class menu, an editable student
// box and a spin box, with room below so the form can scroll.
class WheelGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theme_ = new ThemeManager(&window_);
    auto* layout = new QVBoxLayout(&window_);
    scroll_ = new QScrollArea(&window_);
    scroll_->setWidgetResizable(true);
    layout->addWidget(scroll_);
    auto* form = new QWidget();
    auto* column = new QVBoxLayout(form);
    menu_ = new QComboBox(form);
    menu_->addItems({"No class (quick grade)", "Grade 8 \u2014 8.2", "Grade 8 \u2014 8.3"});
    theme_->style_menu(menu_);
    student_ = new QComboBox(form);
    student_->setEditable(true);
    student_->setInsertPolicy(QComboBox::NoInsert);
    student_->addItems({"Ann Lee", "Bo Chen"});
    student_->setCurrentIndex(-1);
    student_->setEditText(QString());
    theme_->style_menu(student_, theme::combo_style());
    spin_ = new QSpinBox(form);
    spin_->setRange(0, 100);
    spin_->setValue(50);
    column->addWidget(menu_);
    column->addWidget(student_);
    column->addWidget(spin_);
    column->addSpacing(3000);
    scroll_->setWidget(form);
    window_.resize(400, 300);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    scroll_->setFocus();
  }

  // One notch down over the middle of `receiver`, the widget under the pointer.
  static void wheel_down(QWidget* receiver) {
    const QPointF local = QPointF(receiver->rect().center());
    const QPointF global = QPointF(receiver->mapToGlobal(local.toPoint()));
    QWheelEvent event(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
  }

  int scrolled() const { return scroll_->verticalScrollBar()->value(); }

  QWidget window_;
  ThemeManager* theme_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QComboBox* menu_ = nullptr;
  QComboBox* student_ = nullptr;
  QSpinBox* spin_ = nullptr;
};

TEST_F(WheelGuardTest, UnfocusedControlsKeepTheirValueAndTheFormScrolls) {
  const struct {
    const char* name;
    std::function<QWidget*()> receiver;  // where the wheel lands
    std::function<std::string()> value;
  } cases[] = {
      {"class menu", [this]() -> QWidget* { return menu_; }, [this] { return menu_->currentText().toStdString(); }},
      {"student box", [this]() -> QWidget* { return student_->lineEdit(); },
       [this] { return student_->currentText().toStdString(); }},
      {"student box frame", [this]() -> QWidget* { return student_; },
       [this] { return student_->currentText().toStdString(); }},
      {"spin box", [this]() -> QWidget* { return spin_; }, [this] { return spin_->text().toStdString(); }},
  };
  for (const auto& c : cases) {
    scroll_->verticalScrollBar()->setValue(0);
    QWidget* receiver = c.receiver();
    const std::string before = c.value();
    wheel_down(receiver);
    EXPECT_EQ(c.value(), before) << c.name;
    EXPECT_GT(scrolled(), 0) << c.name << ": the form did not scroll";
    EXPECT_FALSE(receiver->hasFocus()) << c.name;
  }
  EXPECT_EQ(menu_->currentIndex(), 0);
  EXPECT_TRUE(student_->currentText().isEmpty()) << "no roster name was put into the box";
}

TEST_F(WheelGuardTest, AFocusedControlTakesTheWheelAndTheFormStays) {
  menu_->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(menu_->hasFocus());
  wheel_down(menu_);
  EXPECT_EQ(menu_->currentIndex(), 1);
  EXPECT_EQ(scrolled(), 0);

  spin_->setFocus(Qt::MouseFocusReason);
  wheel_down(spin_);
  EXPECT_EQ(spin_->value(), 49);
  EXPECT_EQ(scrolled(), 0);
}

TEST_F(WheelGuardTest, TheWheelNoLongerGivesFocusButClickAndTabStill) {
  // A wheel turned over a control with wheel focus would focus it first and
  // then change it; explicit policies are the pages' own choice.
  auto* quiet = new QComboBox(&window_);
  quiet->setFocusPolicy(Qt::NoFocus);
  quiet->show();
  const struct {
    const char* name;
    QWidget* control;
    Qt::FocusPolicy expected;
  } cases[] = {{"menu", menu_, Qt::StrongFocus},
               {"student box", student_, Qt::StrongFocus},
               {"spin box", spin_, Qt::StrongFocus},
               {"no-focus menu", quiet, Qt::NoFocus}};
  for (const auto& c : cases) EXPECT_EQ(c.control->focusPolicy(), c.expected) << c.name;
  EXPECT_EQ(WheelGuard::guarded_control(student_->lineEdit()), student_);
  EXPECT_EQ(WheelGuard::guarded_control(scroll_), nullptr);
}

}  // namespace
}  // namespace penrova::ui
