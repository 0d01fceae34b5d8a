// The file and folder dialogs: drawn by Qt in the application's own font at
// its scale (the platform's stock dialogs ignore the zoom), opening in the
// folder last used for the same purpose, else the home folder.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QWidget;

namespace penrova::ui {

QString pick_open_file(QWidget* parent, const std::string& purpose, const QString& title, const QString& filter);
QStringList pick_open_files(QWidget* parent, const std::string& purpose, const QString& title, const QString& filter);
QString pick_folder(QWidget* parent, const std::string& purpose, const QString& title);
/// `proposed` is the file name offered in the remembered folder; `suffix`
/// (without its dot) ends every name returned, added when the name typed
/// does not end with it.
QString pick_save_file(QWidget* parent, const std::string& purpose, const QString& title, const QString& proposed,
                       const QString& filter, const QString& suffix = QString());

}  // namespace penrova::ui
