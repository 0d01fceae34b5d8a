// The themed message box: it follows the interface scale and the appearance
// mode, answers by button, Enter and Esc, and carries no button pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "gui/support/pixels.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {
namespace {

// Gives each test a shown window with its own theme. The boxes are opened on that window, and
// calls that block until the box closes are answered through when_shown.
class MessageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theme_ = new ThemeManager(&window_);
    // Set explicitly, so the tests start from a known mode. The ASSERT below makes gtest skip the
    // test body if the window never appears.
    theme_->set_appearance(Appearance::light);
    window_.resize(600, 400);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Runs `act` on the box once it is up (the box's own event loop is running).
  static void when_shown(std::function<void(MessageDialog&)> act) {
    // A zero timer fires on the next turn of an event loop, and here that is the loop of the box
    // opened afterwards. So when_shown has to be called before the blocking call; placed after it,
    // it would come too late to answer the box.
    QTimer::singleShot(0, [act] {
      auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
      if (!box) {
        // Reported as a failure, since a silent return would look as if the action had been
        // carried out.
        ADD_FAILURE() << "no message box is showing";
        return;
      }
      act(*box);
    });
  }

  QWidget window_;
  // Created in SetUp as a child of window_, which deletes it.
  ThemeManager* theme_ = nullptr;
};

TEST_F(MessageDialogTest, TextAndButtonsFollowTheInterfaceScale) {
  for (const double scale : {0.71, 1.0, 1.5}) {
    SCOPED_TRACE(scale);
    theme_->set_scale(scale);
    // Built anew for each scale and never shown: the sizes have to be right as soon as the
    // constructor returns.
    MessageDialog box(&window_, MessageKind::warning, "No rubric", "Create a rubric first in the Rubrics tab.");
    const auto* text = box.findChild<QLabel*>("message_text");
    const auto* title = box.findChild<QLabel*>("message_title");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(text->font().pixelSize(), theme_->font(theme::font_body()).pixelSize());
    EXPECT_EQ(title->font().pixelSize(), theme_->font(theme::font_section()).pixelSize());
    EXPECT_EQ(box.button(Answer::ok)->height(), theme_->px(theme::CONTROL_MD));
    EXPECT_EQ(box.button(Answer::ok)->font().pixelSize(), theme_->font(theme::font_button()).pixelSize());
    // The width is written for scale 1.0 and goes through px() like the button height, so the box
    // grows along with its text.
    EXPECT_EQ(box.width(), theme_->px(440));
  }
  theme_->set_scale(1.0);
}

TEST_F(MessageDialogTest, ColoursFollowTheModeAndTextIsReadable) {
  for (const Appearance mode : {Appearance::light, Appearance::dark}) {
    theme_->set_appearance(mode);
    SCOPED_TRACE(theme_->is_dark() ? "dark" : "light");
    // The last argument is the detail; because it is given, the box has the message_detail label
    // looked up below.
    MessageDialog box(&window_, MessageKind::error, "Could not read file", "The document could not be opened.",
                      "Unexpected error: bad zip");
    // show() and not a blocking call, so the test can go on and photograph the box.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    const auto* text = box.findChild<QLabel*>("message_text");
    // The picture's origin is the box's corner, while a label's position is relative to its
    // parent, so the corner is mapped to the box first.
    const QRect text_area(text->mapTo(&box, QPoint(0, 0)), text->size());
    const auto measured = testing::text_contrast(shot, text_area);
    EXPECT_EQ(testing::hex(measured.background), testing::hex(theme_->color(theme::SURFACE_RAISED)));
    EXPECT_GE(measured.ratio, 4.5) << testing::hex(measured.ink);
    const auto* detail = box.findChild<QLabel*>("message_detail");
    ASSERT_NE(detail, nullptr);
    const auto detail_measured = testing::text_contrast(shot, QRect(detail->mapTo(&box, QPoint(0, 0)), detail->size()));
    // The detail stands on a surface of its own, so its contrast is measured against that and not
    // against the box's background.
    EXPECT_EQ(testing::hex(detail_measured.background), testing::hex(theme_->color(theme::SURFACE_2)));
    EXPECT_GE(detail_measured.ratio, 4.5);
    // The glyph's colour is looked up in its style sheet and not in the pixels, in the hex form of
    // the current mode.
    EXPECT_TRUE(box.findChild<QLabel*>("message_glyph")->styleSheet().contains(theme_->hex(theme::DANGER)));
    box.close();
  }
}

TEST_F(MessageDialogTest, ButtonsByKindCarryNoPicturesAndAreNamed) {
  const struct {
    MessageKind kind;
    bool with_cancel;
    std::vector<const char*> buttons;
    bool glyph;
  } cases[] = {
      {MessageKind::question, false, {"Yes", "No"}, false},
      {MessageKind::question, true, {"Yes", "No", "Cancel"}, false},
      {MessageKind::information, false, {"OK"}, false},
      {MessageKind::warning, false, {"OK"}, true},
      {MessageKind::error, false, {"OK"}, true},
  };
  for (const auto& c : cases) {
    // The empty braces are the detail; leaving it empty is what the last check of the loop relies
    // on.
    MessageDialog box(&window_, c.kind, "Title", "Text", {}, c.with_cancel);
    QStringList texts;
    // findChildren goes through the children in their order in the box, and the list comparison
    // below is order-sensitive: Yes, No, Cancel created in another order would fail.
    for (QPushButton* b : box.findChildren<QPushButton*>()) {
      texts << b->text();
      EXPECT_TRUE(b->icon().isNull()) << b->text().toStdString();
      EXPECT_EQ(b->accessibleName(), b->text());
    }
    QStringList wanted;
    for (const char* w : c.buttons) wanted << w;
    EXPECT_EQ(texts, wanted);
    // Compared as two booleans, so a glyph on a question is as much a failure as a missing one on
    // a warning.
    EXPECT_EQ(box.findChild<QLabel*>("message_glyph") != nullptr, c.glyph);
    EXPECT_EQ(box.accessibleName(), "Title");
    EXPECT_EQ(box.windowTitle(), "Title");
    EXPECT_EQ(box.findChild<QLabel*>("message_detail"), nullptr) << "no detail given";
  }
}

TEST_F(MessageDialogTest, QuestionsAnswerByButtonEnterAndEsc) {
  // Each row is one way to answer. Esc means No while there are two buttons, but Cancel as soon as
  // a third one offers it; Enter means Yes.
  const struct {
    const char* name;
    bool with_cancel;
    std::function<void(MessageDialog&)> act;
    Answer expected;
  } cases[] = {
      {"Yes clicked", false, [](MessageDialog& b) { b.button(Answer::yes)->click(); }, Answer::yes},
      {"No clicked", false, [](MessageDialog& b) { b.button(Answer::no)->click(); }, Answer::no},
      {"Enter", false, [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Return); }, Answer::yes},
      {"Esc", false, [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); }, Answer::no},
      {"Esc with cancel", true, [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); }, Answer::cancel},
      {"Cancel clicked", true, [](MessageDialog& b) { b.button(Answer::cancel)->click(); }, Answer::cancel},
      {"No with cancel", true, [](MessageDialog& b) { b.button(Answer::no)->click(); }, Answer::no},
  };
  for (const auto& c : cases) {
    // Queued first, because the question below returns only when the box has been answered.
    when_shown(c.act);
    // The two-button question returns a bool, which is turned into an Answer so one table serves
    // both. For "Esc", ask_question gives false, which becomes Answer::no; for "Esc with cancel"
    // the three-way call returns Answer::cancel directly.
    const Answer got =
        c.with_cancel ? ask_question_or_cancel(&window_, "New student", "Grade the pages?")
                      : (ask_question(&window_, "Cancel the queue", "Cancel 2 papers?") ? Answer::yes : Answer::no);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(MessageDialogTest, NotesCloseWithOkEnterOrEsc) {
  // Key_Enter is the keypad's key; the questions above are answered with Key_Return, the main one,
  // so both are covered.
  const std::function<void(MessageDialog&)> closers[] = {
      [](MessageDialog& b) { b.button(Answer::ok)->click(); },
      [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Enter); },
      [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); },
  };
  for (const auto& close : closers) {
    bool saw = false;
    // Capturing by reference works because show_warning blocks until the box is closed, so `saw`
    // and `close` are still alive when the action runs.
    when_shown([&](MessageDialog& b) {
      saw = b.kind() == MessageKind::warning;
      close(b);
    });
    show_warning(&window_, "No rubric", "Create a rubric first in the Rubrics tab.");
    EXPECT_TRUE(saw);
    // A box left open would become the active modal widget that the next round's action finds.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  std::vector<MessageKind> kinds;
  // Shared by both notes, so the order of `kinds` also shows that each call opened one box of its
  // own kind.
  const auto record_and_close = [&kinds](MessageDialog& b) {
    kinds.push_back(b.kind());
    b.button(Answer::ok)->click();
  };
  when_shown(record_and_close);
  show_error(&window_, "Import failed", "The file is not a Word document.");
  when_shown(record_and_close);
  show_information(&window_, "Nothing to cancel", "There's nothing waiting or being graded right now.");
  EXPECT_EQ(kinds, (std::vector<MessageKind>{MessageKind::error, MessageKind::information}));
}

TEST_F(MessageDialogTest, TextQuestionsGiveTheTypedLineOnOkAndNothingOnCancelOrEsc) {
  // An empty optional means the question was called off, which differs from an empty line
  // confirmed with OK. In "typed, Cancel" the entry holds "x" and the answer must still be empty.
  const struct {
    const char* name;
    std::function<void(MessageDialog&)> act;
    std::optional<QString> expected;
  } cases[] = {
      {"typed, Enter",
       [](MessageDialog& b) {
         // Typed key by key and confirmed from the entry, as a user would; the OK case sets the
         // text directly and tests the button alone.
         QTest::keyClicks(b.entry(), "Listening");
         QTest::keyClick(b.entry(), Qt::Key_Return);
       },
       QStringLiteral("Listening")},
      {"typed, OK",
       [](MessageDialog& b) {
         b.entry()->setText("Project work");
         b.button(Answer::ok)->click();
       },
       QStringLiteral("Project work")},
      {"typed, Cancel",
       [](MessageDialog& b) {
         b.entry()->setText("x");
         b.button(Answer::cancel)->click();
       },
       std::nullopt},
      {"Esc", [](MessageDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); }, std::nullopt},
  };
  for (const auto& c : cases) {
    bool focused = false;
    when_shown([&](MessageDialog& b) {
      ASSERT_NE(b.entry(), nullptr);
      // Read before the action runs, since the action closes the box.
      focused = b.focusWidget() == b.entry();  // where typing goes once the box is active
      c.act(b);
    });
    EXPECT_EQ(ask_text(&window_, "New weight category", "Name of the new weight category:"), c.expected) << c.name;
    EXPECT_TRUE(focused) << c.name;
  }
}

// The pages' boxes are this dialog: each button pressed comes back as the
// answer the pages compare against, and notes open the dialog of their kind.
TEST(PagePromptsTest, ThePagesBoxesAreTheThemedDialog) {
  QWidget parent;
  new ThemeManager(&parent);  // the parent's, as in the window
  const PagePrompts prompts = PagePrompts::message_boxes(&parent);
  // Presses `answer` on the dialog once it is up, and notes its kind.
  auto press_when_shown = [](Answer answer, MessageKind* seen) {
    // `seen` points to a variable in the caller's loop; it stays valid because the prompt called
    // next does not return until the button is pressed.
    QTimer::singleShot(0, [answer, seen] {
      auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      *seen = box->kind();
      // A box without the wanted button gives null here, for instance Cancel on a two-button
      // question.
      ASSERT_NE(box->button(answer), nullptr);
      box->button(answer)->click();
    });
  };
  // Pairs the dialog's own Answer with the QMessageBox value the pages receive for it, so each row
  // checks the translation between the two.
  struct Case {
    bool with_cancel;
    Answer press;
    QMessageBox::StandardButton expected;
  };
  for (const Case& c : {Case{false, Answer::yes, QMessageBox::Yes}, Case{false, Answer::no, QMessageBox::No},
                        Case{true, Answer::yes, QMessageBox::Yes}, Case{true, Answer::cancel, QMessageBox::Cancel},
                        Case{true, Answer::no, QMessageBox::No}}) {
    // Starts on a kind the box must not have, so the check below fails if the press never
    // happened. The notes start from question for the same reason.
    MessageKind seen = MessageKind::information;
    press_when_shown(c.press, &seen);
    EXPECT_EQ(prompts.ask(QStringLiteral("Cancel the queue"), QStringLiteral("Cancel 3 papers?"), c.with_cancel),
              c.expected);
    EXPECT_EQ(seen, MessageKind::question);
  }
  using Note = std::function<void(const QString&, const QString&)>;
  // The three notes share one signature, so a single loop can call each and compare the kind of
  // box it opened.
  for (const auto& [note, kind] : {std::pair<Note, MessageKind>{prompts.warning, MessageKind::warning},
                                   std::pair<Note, MessageKind>{prompts.error, MessageKind::error},
                                   std::pair<Note, MessageKind>{prompts.info, MessageKind::information}}) {
    MessageKind seen = MessageKind::question;
    press_when_shown(Answer::ok, &seen);
    note(QStringLiteral("No rubric"), QStringLiteral("Create a rubric first in the Rubrics tab."));
    EXPECT_EQ(seen, kind);
  }
}

}  // namespace
}  // namespace penrova::ui
