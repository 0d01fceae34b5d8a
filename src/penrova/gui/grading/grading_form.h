// The grading form the grading pages share: class, assignment, weight
// category, grading mode with its rubric or answer-key menu, the student
// name and the options. It reads the stores itself; the page decides what to
// do with what the form holds.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/capture/capture_texts.h"
#include "penrova/capture/menu_labels.h"
#include "penrova/gui/design/page_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace penrova::ui {

class GradingForm : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    /// Shows the multi-page option (photo capture only).
    bool multi_page = true;
    /// Return in the student-name box emits name_return_pressed.
    bool name_return = true;
    /// The hint under the student-name box.
    const char* name_hint = CAPTURE_NAME_HINT;
  };

  GradingForm(QWidget* parent, PageContext& context, const PagePrompts* prompts, Options options);

  /// Reloads every menu from the stores, keeping the choices that still exist.
  void refresh();

  /// Exactly one record to grade against, or (nothing, nothing) after the
  /// "No rubric" / "No answer key" warning. Read from disk every time.
  GradingTarget get_grading_target();
  /// The class behind the class menu's choice; nothing for "No class (quick grade)".
  std::optional<std::string> selected_class_id() const;
  /// Refreshes the class menu and gives its classes (labels and ids), for
  /// another menu offering the same choice.
  const MenuLookup& refreshed_classes();
  /// The class menu's current text.
  QString class_label() const;
  CaptureForm read_form() const;
  /// The name typed or picked; the menu's hint values count as none.
  std::string typed_name() const;

  void set_name(const std::string& name);
  /// Empties the name box and gives it the focus.
  void clear_name_box();

  /// The menus as last refreshed: the label behind each record.
  const MenuLookup& class_lookup() const { return class_lookup_; }
  const MenuLookup& rubric_lookup() const { return rubric_lookup_; }
  const MenuLookup& answer_key_lookup() const { return answer_key_lookup_; }

  QCheckBox* detect_option() const { return option_detect_; }
  QCheckBox* multi_page_option() const { return option_multi_page_; }

 signals:
  void name_return_pressed();
  void multi_page_toggled(bool on);
  void excel_only_toggled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_mode_box(QVBoxLayout* column);
  void build_options(QVBoxLayout* column);
  void refresh_class_menu();
  /// The chosen class as stored; nothing for no class or an unreadable file.
  std::optional<ClassRecord> selected_class() const;
  /// The weight and name menus for the chosen class, from one read of it.
  void refresh_class_details();
  void refresh_weight_menu(const std::optional<ClassRecord>& record);
  /// The chosen class's students, or the roster when no class is chosen.
  void refresh_student_names(const std::optional<ClassRecord>& record);
  /// Fills a rubric or answer-key menu from `list`, keeping the choice.
  void refresh_record_menu(QComboBox* menu, MenuLookup& lookup, const std::function<std::vector<RecordSummary>()>& list,
                           const char* empty_label);
  void set_mode_answer_key(bool answer_key);

  PageContext& context_;
  const PagePrompts* prompts_;
  Options options_;

  MenuLookup class_lookup_;
  MenuLookup rubric_lookup_;
  MenuLookup answer_key_lookup_;

  QComboBox* class_menu_ = nullptr;
  QLineEdit* assignment_entry_ = nullptr;
  QComboBox* weight_menu_ = nullptr;
  QPushButton* mode_answer_key_ = nullptr;
  QWidget* rubric_row_ = nullptr;
  QWidget* answer_key_row_ = nullptr;
  QComboBox* rubric_menu_ = nullptr;
  QComboBox* answer_key_menu_ = nullptr;
  QComboBox* student_name_ = nullptr;
  QCheckBox* option_detect_ = nullptr;
  QCheckBox* option_handwriting_ = nullptr;
  QCheckBox* option_multi_page_ = nullptr;
  QCheckBox* option_excel_ = nullptr;
};

}  // namespace penrova::ui
