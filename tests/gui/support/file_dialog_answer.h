// Answers the next file dialog a test opens: notes the folder it opened in
// and its font, then picks a file or cancels.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace penrova::ui {

struct SeenDialog {
  QString folder;
  int pixel_size = 0;
  QString proposed;  // the file name it offered
  bool shown = false;
};

/// Watches for the next visible file dialog (it runs inside the dialog's own
/// loop) and answers it with `pick`, or cancels it when `pick` is empty.
inline void answer_next_dialog(SeenDialog* seen, const QString& pick) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, seen, pick] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      seen->shown = true;
      seen->folder = dialog->directory().absolutePath();
      seen->pixel_size = dialog->font().pixelSize();
      const QStringList selected = dialog->selectedFiles();
      seen->proposed = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
      if (pick.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(pick);
        QMetaObject::invokeMethod(dialog, "accept");
      }
      return;
    }
  });
  timer->start();
}

}  // namespace penrova::ui
