// The editors' exam-document card: which exam or test is attached, Attach
// (read on the job runner behind the page's wait box) and remove. The text
// is what grading later shows the model of the questions' wording.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace penrova {
class AppServices;
}

namespace penrova::ui {

class JobPoller;
class ThemeManager;
class WaitBox;

/// The picker's filters for an exam or test: Word, PDF or an image.
inline constexpr const char* EXAM_DOCUMENT_FILTERS =
    "Word, PDF, or image (*.docx *.pdf *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;Word documents (*.docx);;"
    "PDF documents (*.pdf);;Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All files (*.*)";

class ExamDocumentCard : public QFrame {
  Q_OBJECT

 public:
  /// Picks a file to open: (title, filter) to a path, empty on cancel.
  using FileChooser = std::function<QString(const QString& title, const QString& filter)>;
  using ErrorBox = std::function<void(const QString& title, const QString& text)>;

  struct Options {
    int attach_width = 100;
    QString attach_tooltip;  // empty: none
    QString caption;         // the muted lines under the card's row; empty: none
  };

  ExamDocumentCard(ThemeManager& theme, QWidget* parent, AppServices& services, WaitBox& wait, FileChooser choose_file,
                   ErrorBox error, const Options& options);

  void attach();
  void set_document(const std::string& text, const std::string& filename);
  void remove() { set_document("", ""); }
  const std::string& text() const { return text_; }
  const std::string& filename() const { return filename_; }
  /// True while an attached document is being read.
  bool busy() const;

 private:
  void style_label();

  ThemeManager& theme_;
  AppServices& services_;
  WaitBox& wait_;
  FileChooser choose_file_;
  ErrorBox error_;
  JobPoller* poller_;
  QLabel* label_;
  QPushButton* remove_;
  std::string text_;
  std::string filename_;
};

}  // namespace penrova::ui
