// File dialogs open where the same purpose was last used (else at home) and
// are drawn at the application's scale.
#include "penrova/gui/design/file_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "gui/support/file_dialog_answer.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/shell/folder_memory.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

TEST(FileDialogs, OpenWhereThePurposeWasLastUsedAtTheApplicationsScale) {
  testing::TempAppDir app_dir;
  const std::filesystem::path scans = app_dir.path() / "scans";
  std::filesystem::create_directories(scans);
  testing::spit(scans / "period 3.pdf", "%PDF-1.4");
  QWidget owner;
  auto* theme = new ThemeManager(&owner);
  theme->set_scale(1.5);

  SeenDialog first;
  answer_next_dialog(&first, path_to_qstr(scans / "period 3.pdf"));  // runs inside the dialog's own loop
  const QString chosen = pick_open_file(&owner, "upload_files", QStringLiteral("Choose"), QStringLiteral("All (*)"));
  EXPECT_EQ(qstr_to_path(chosen), scans / "period 3.pdf");
  EXPECT_EQ(first.folder, QDir::homePath());  // nothing used before: home
  EXPECT_EQ(first.pixel_size, theme->font(theme::font_body()).pixelSize());

  SeenDialog second;
  answer_next_dialog(&second, QString());
  EXPECT_TRUE(pick_open_file(&owner, "upload_files", QStringLiteral("Choose"), QStringLiteral("All (*)")).isEmpty());
  EXPECT_EQ(qstr_to_path(second.folder), scans);
  SeenDialog other;
  answer_next_dialog(&other, QString());
  pick_folder(&owner, "backup_folder", QStringLiteral("Choose"));
  EXPECT_EQ(other.folder, QDir::homePath());  // another purpose keeps its own folder
}

}  // namespace
}  // namespace penrova::ui
