// The one message box of the application: questions, notes, warnings and
// errors drawn from the theme's recipes, at the interface scale and in the
// current appearance mode, with plain text buttons (no icon-theme pictures).
//
// Enter presses the default button (Yes or OK); Esc and the window's close
// button answer No, or Cancel when the question offers it.
#pragma once

#include <optional>

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace penrova::ui {

enum class MessageKind { question, information, warning, error, text_input };
enum class Answer { yes, no, cancel, ok };

class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  /// `detail`, when not empty, shows under the text in a quieter well.
  /// `with_cancel` adds Cancel to a question.
  MessageDialog(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                const QString& detail = {}, bool with_cancel = false);

  MessageKind kind() const { return kind_; }
  /// The button that gives `answer`, or nullptr when this box has none.
  QPushButton* button(Answer answer) const;
  /// The answer given so far: the button pressed, else what Esc gives.
  Answer answer() const { return answer_; }

  /// Shows the box modally and returns the answer.
  Answer ask();

  /// The entry of a text_input box (OK / Cancel), else nullptr.
  QLineEdit* entry() const { return entry_; }

 protected:
  void reject() override;

 private:
  void add_button(Answer answer, const QString& text, bool primary);

  MessageKind kind_;
  Answer answer_;
  Answer escape_answer_;
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* ok_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
  QLineEdit* entry_ = nullptr;
};

/// Yes / No; true for Yes. Esc answers No.
bool ask_question(QWidget* parent, const QString& title, const QString& text);
/// Yes / No / Cancel; Esc answers Cancel.
Answer ask_question_or_cancel(QWidget* parent, const QString& title, const QString& text);
void show_information(QWidget* parent, const QString& title, const QString& text, const QString& detail = {});
void show_warning(QWidget* parent, const QString& title, const QString& text, const QString& detail = {});
void show_error(QWidget* parent, const QString& title, const QString& text, const QString& detail = {});
/// A line of text asked for under `text`; nullopt when the teacher cancels.
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& text);

}  // namespace penrova::ui
