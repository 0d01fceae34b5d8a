// Classroom: behaviour points, attendance and a log of family messages, per
// class and kept apart from the gradebook. The content is rebuilt from the
// stored records on every show, class change, view change and save.
#pragma once

#include <QString>
#include <map>
#include <string>

#include "penrova/gui/design/page.h"
#include "penrova/gui/design/page_parts.h"

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace penrova::ui {

class SegmentedChoice;

class ClassroomPage : public Page {
  Q_OBJECT

 public:
  ClassroomPage(QWidget* parent, PageContext& context);

  /// Rebuilds the class menu and draws the current view.
  void on_show() override;

  /// "behavior", "attendance" or "messages"; the view drawn next.
  const std::string& current_view() const { return current_view_; }
  void set_current_view(const std::string& view);
  /// Draws the current view again from the stores.
  void render_current_view();
  /// What Home's "Take attendance" does once this page is showing.
  void open_attendance();

  const std::string& current_class_id() const { return class_id_; }
  const std::string& attendance_date() const { return attendance_date_; }

 private:
  void rebuild_class_menu();
  void restyle_view_buttons();
  QWidget* new_content();
  void draw_behavior(QWidget* content, QVBoxLayout* column);
  void draw_attendance(QWidget* content, QVBoxLayout* column);
  void draw_messages(QWidget* content, QVBoxLayout* column);
  void open_award_dialog(const std::string& student);
  void open_history_dialog(const std::string& student);
  void open_thread_dialog(const std::string& student);
  void fill_thread(QWidget* holder, const std::string& student);
  void save_attendance();
  void load_date();
  /// Runs a store write; a refusal is shown and false returned.
  bool write(const std::function<void()>& save);
  void report_set_aside();

  PagePrompts prompts_;
  Discards discards_;
  QComboBox* class_menu_ = nullptr;
  std::map<std::string, QPushButton*> view_buttons_;
  QVBoxLayout* content_holder_ = nullptr;
  QWidget* content_ = nullptr;
  QLineEdit* date_entry_ = nullptr;
  std::map<std::string, SegmentedChoice*> attendance_choices_;
  std::map<std::string, std::string> class_ids_;  // menu label -> class id
  std::string class_id_;
  std::string current_view_ = "attendance";
  std::string attendance_date_;
  QString selected_label_;
};

}  // namespace penrova::ui
