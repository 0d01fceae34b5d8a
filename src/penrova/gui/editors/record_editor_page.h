// Base of the pages built in a RecordEditorFrame (Rubrics, Answer Keys): it
// holds the frame and answers what every such page answers the same way.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "penrova/gui/design/page.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/gui/editors/record_editor_frame.h"

namespace penrova::ui {

class RecordEditorPage : public Page {
 public:
  using FileChooser = RecordEditorFrame::FileChooser;

  /// `wait_name` and `wait_title`: the wait box's object name and title.
  RecordEditorPage(QWidget* parent, PageContext& context, const char* wait_name, const QString& wait_title);

  void shutdown() override;

  /// Replaces the file dialogs (tests answer them).
  void set_file_chooser(FileChooser chooser) { frame_.set_file_chooser(std::move(chooser)); }
  /// The record being edited; none for one not saved yet.
  const std::optional<std::string>& current_id() const { return frame_.current_id(); }

 protected:
  RecordEditorFrame frame_;
  PagePrompts& prompts_;
};

}  // namespace penrova::ui
