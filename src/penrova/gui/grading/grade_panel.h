// The right-hand column the grading pages share: a card holding a scroll
// area with the "Grade" title, the grading form, whatever the page adds under
// it, the queue header (Export to Excel, Cancel queue, Clear completed) and
// the live queue list. It keeps itself as wide as the form needs, within the
// room the page leaves it, so nothing of it is cut off or scrolls sideways.
#pragma once

#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "penrova/gui/design/page_context.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/uploads/upload_request.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace penrova::ui {

class Card;
class QueueList;

class GradePanel : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    const PagePrompts* prompts = nullptr;
    std::function<void(const QString&)> set_caption;
    std::function<void()> export_queue;
    /// Whose uploads "Cancel queue" stops.
    UploadOrigin uploads = UploadOrigin::capture_page;
    /// The width the page can spare for the panel's scroll area; 0 or less: no limit.
    std::function<int()> room;
    /// Called when the width the panel asks for (wanted_width) has changed,
    /// so the page can make room for it.
    std::function<void()> wanted_changed;
    /// A line under the title saying what the form is for on this page; none when empty.
    QString form_note;
  };

  GradePanel(QWidget* page, PageContext& context, GradingForm::Options options, Hooks hooks);

  /// The grading pages' layout: `left` and this panel side by side, 3 : 2.
  static QGridLayout* page_grid(QWidget* page, QWidget* left, GradePanel* right);

  GradingForm* form() const { return form_; }
  QueueList* queue_list() const { return queue_list_; }
  /// Where a page adds its own controls, between the form and the queue header.
  QVBoxLayout* extras() const { return extras_; }
  /// The widget those controls belong to.
  QWidget* content() const;
  QScrollArea* scroll() const { return scroll_; }
  /// Around the scroll area: the cell's margins, the shadow's and the card's edge.
  int chrome() const;

  /// Sets the scroll area's width from the form and the room left (the page
  /// calls it when it is resized).
  void fit();
  /// The panel's width when the form and the queue header have all they ask
  /// for, whatever room the page leaves it.
  int wanted_width() const;

  /// Above the form: while the AI service chosen in Settings has no API key,
  /// says so with a button to Settings, before any work is queued; hidden
  /// once it has one. The pages call it on entering.
  void show_key_notice();
  QWidget* key_notice() const { return key_notice_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int scroll_width() const;
  int last_wanted_ = -1;
  void build_queue_header(QWidget* parent, QVBoxLayout* column);
  void build_key_notice(QWidget* parent, QVBoxLayout* column);

  PageContext& context_;
  Hooks hooks_;
  Card* card_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  GradingForm* form_ = nullptr;
  QVBoxLayout* extras_ = nullptr;
  QHBoxLayout* queue_header_ = nullptr;
  /// The queue header's buttons and their full widths (interface units).
  std::vector<std::pair<QPushButton*, int>> header_buttons_;
  QueueList* queue_list_ = nullptr;
  QWidget* key_notice_ = nullptr;
  QLabel* key_notice_text_ = nullptr;
};

}  // namespace penrova::ui
