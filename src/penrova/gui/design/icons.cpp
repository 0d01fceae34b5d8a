/*
 * Settles on one icon font family, makes pixel-sized fonts from it and lists the glyph constants
 * by name. font() asks family() each time, but the choice is made only on the first call, so on
 * Windows that call belongs after the application object exists.
 */
#include "penrova/gui/design/icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace penrova::ui::icons {

QString family() {
  static QString chosen;
  static std::once_flag once;
  // Threads racing on the first call wait here until the choice is made; afterwards the string is
  // only read.
  std::call_once(once, [] {
#if defined(_WIN32)
    chosen = QStringLiteral("Segoe UI Symbol");
    // The list of installed families can only be read once the GUI runs;
    // asked earlier, the fallback holds for the rest of the process.
    if (QGuiApplication::instance()) {
      const QStringList installed = QFontDatabase::families();
      for (const char* name : {"Segoe Fluent Icons", "Segoe MDL2 Assets"}) {
        if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) {
          chosen = QString::fromLatin1(name);
          break;
        }
      }
    }
#else
    chosen = QStringLiteral("Material Icons");
#endif
  });
  return chosen;
}

QFont font(int size, double scale) {
  QFont f;
  f.setFamilies({family()});
  // Rounds to whole pixels: 15 at scale 1.25 is 18.75, so 19. The floor of 1 matters because Qt
  // rejects pixel sizes of zero or less.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
  return f;
}

const std::vector<std::pair<const char*, const char*>>& all_glyphs() {
  // Kept by hand: a new constant must be added here too, or checks over this list miss it.
  // Characters may repeat, as SEARCH and DETECT share one.
  static const std::vector<std::pair<const char*, const char*>> glyphs = {
      {"CAMERA", CAMERA},
      {"UPLOAD", UPLOAD},
      {"HISTORY", HISTORY},
      {"SETTINGS", SETTINGS},
      {"BACK", BACK},
      {"PLAY", PLAY},
      {"STOP", STOP},
      {"ADD", ADD},
      {"EDIT", EDIT},
      {"DELETE", DELETE},
      {"SAVE", SAVE},
      {"REFRESH", REFRESH},
      {"CLOSE", CLOSE},
      {"SEARCH", SEARCH},
      {"CHECK", CHECK},
      {"UNDO", UNDO},
      {"COPY", COPY},
      {"FOLDER", FOLDER},
      {"DOCUMENT", DOCUMENT},
      {"DOWNLOAD", DOWNLOAD},
      {"PRINT", PRINT},
      {"ZOOM_IN", ZOOM_IN},
      {"ZOOM_OUT", ZOOM_OUT},
      {"RUBRIC", RUBRIC},
      {"ANSWER_KEY", ANSWER_KEY},
      {"STUDENT", STUDENT},
      {"ANNOUNCEMENT", ANNOUNCEMENT},
      {"LOCATION", LOCATION},
      {"SPEED", SPEED},
      {"FLAG", FLAG},
      {"WARNING", WARNING},
      {"HANDWRITING", HANDWRITING},
      {"DETECT", DETECT},
      {"PAGES", PAGES},
      {"CHEVRON_RIGHT", CHEVRON_RIGHT},
      {"CHEVRON_LEFT", CHEVRON_LEFT},
      {"EXCEL", EXCEL},
  };
  return glyphs;
}

}  // namespace penrova::ui::icons
