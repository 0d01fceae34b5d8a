// The live grading queue under the grading form: a count by status and one
// row per item, newest first, with the actions that suit the item's state.
// It keeps no state of its own and is redrawn whole from the queue.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/foundation/json_io.h"
#include "penrova/gui/design/page_context.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/queue_item.h"
#include "penrova/uploads/upload_request.h"

class QLabel;
class QVBoxLayout;

namespace penrova::ui {

class QueueList : public QWidget {
  Q_OBJECT

 public:
  /// `prompts` (the page's) answers the boxes; `set_caption` writes the page's
  /// status line; "Cancel queue" also stops the uploads from `uploads` (the
  /// page's). Redraws itself whenever the queue changes, until it is destroyed.
  QueueList(QWidget* parent, PageContext& context, const PagePrompts* prompts,
            std::function<void(const QString&)> set_caption, UploadOrigin uploads);
  ~QueueList() override;

  void redraw();

  void grade_again(const std::string& item_id);
  void remove_item(const std::string& item_id);
  void cancel_item(const std::string& item_id);
  void open_in_history(const std::string& entry_id);
  void cancel_queue();
  void clear_completed();

  QLabel* summary() const { return summary_; }
  /// Shown while the queue file cannot be written.
  QLabel* save_warning() const { return save_warning_; }
  /// The row frames drawn by the last redraw (object name "queue_row").
  QList<QWidget*> rows() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_save_problem(const std::optional<QueueSaveProblem>& problem);

  PageContext& context_;
  GradeQueueManager::ListenerId listener_ = 0;
  const PagePrompts* prompts_;
  std::function<void(const QString&)> set_caption_;
  UploadOrigin uploads_;
  QLabel* summary_;
  QLabel* save_warning_;
  QWidget* body_;
  QVBoxLayout* body_layout_;
};

}  // namespace penrova::ui
