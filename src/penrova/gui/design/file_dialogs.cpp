/*
 * Four pickers share run(), which builds the dialog, shows it modally and records the choice under
 * the caller's purpose. They differ in file mode, accept mode and how they unpack the list: the
 * single-path pickers turn an empty list into an empty string, which is how callers recognise a
 * cancel. Saving adds a last step that settles the file's ending.
 */
#include "penrova/gui/design/file_dialogs.h"

#include <QDir>
#include <QFileDialog>

#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/shell/folder_memory.h"

namespace penrova::ui {

namespace {

QStringList run(QWidget* parent, const std::string& purpose, const QString& title, const QString& filter,
                QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, const QString& proposed = QString(),
                const QString& suffix = QString()) {
  FolderMemory memory(folder_memory_file());
  const QString start = path_to_qstr(memory.start_folder(purpose, qstr_to_path(QDir::homePath())));
  QFileDialog dialog(parent, title, start, filter);
  dialog.setObjectName(QStringLiteral("file_dialog"));
  // Qt's own dialog, so it takes the application's font at its scale.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  // The proposed name is joined to the start folder, so the preselected file lies in the folder
  // the dialog opens in.
  if (!proposed.isEmpty()) dialog.selectFile(QDir(start).filePath(proposed));
  const ThemeManager& theme = ThemeManager::of(parent);
  dialog.setFont(theme.font(theme::font_body()));
  const double scale = theme.scale();
  // The size follows the interface scale: at 1.25 the dialog opens at 950 by 650.
  dialog.resize(static_cast<int>(760 * scale), static_cast<int>(520 * scale));
  // Cancelling returns before remember(), so the folder stored for this purpose stays as it was.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  // The first path stands for the whole selection, and it is passed on as chosen: a file's full
  // path, or the folder itself when picking folders.
  if (!chosen.isEmpty()) memory.remember(purpose, qstr_to_path(chosen.front()));
  return chosen;
}

}  // namespace

QString pick_open_file(QWidget* parent, const std::string& purpose, const QString& title, const QString& filter) {
  const QStringList chosen = run(parent, purpose, title, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
  return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList pick_open_files(QWidget* parent, const std::string& purpose, const QString& title, const QString& filter) {
  // Several files may come back, in one list; an empty list means the dialog was cancelled.
  return run(parent, purpose, title, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString pick_folder(QWidget* parent, const std::string& purpose, const QString& title) {
  const QStringList chosen = run(parent, purpose, title, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen);
  return chosen.isEmpty() ? QString() : chosen.front();
}

QString pick_save_file(QWidget* parent, const std::string& purpose, const QString& title, const QString& proposed,
                       const QString& filter, const QString& suffix) {
  const QStringList chosen =
      run(parent, purpose, title, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, proposed, suffix);
  if (chosen.isEmpty()) return QString();
  // Qt adds the suffix only to a name without a dot: "class 7.1" reads as
  // already having one (".1"). The file written is always of this kind.
  QString path = chosen.front();
  // With the suffix "csv", "class 7.1" becomes "class 7.1.csv", while "marks.csv" and "marks.CSV"
  // stay as they are because the comparison ignores case. The dot is part of the test, so a name
  // like "mycsv" does not pass as having the ending.
  if (!suffix.isEmpty() && !path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
    path += QLatin1Char('.') + suffix;
  return path;
}

}  // namespace penrova::ui
