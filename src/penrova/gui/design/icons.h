// Monochrome icon glyphs: ordinary characters of an icon font, so a glyph
// takes the text colour of its control and scales with its text.
//
// On Windows the glyphs are the Segoe icon fonts' code points. Elsewhere the
// bundled Material Icons font stands in, with each name mapped to the matching
// Material symbol, so no glyph renders as an empty box.
#pragma once

#include <QFont>
#include <QString>
#include <utility>
#include <vector>

namespace penrova::ui::icons {

/// The icon family, chosen once per process on first use: "Segoe Fluent
/// Icons", else "Segoe MDL2 Assets", else "Segoe UI Symbol" (also when asked
/// before the GUI is running). Off Windows: the bundled "Material Icons".
QString family();

/// A font of the icon family; `size` in interface units (pixels at scale 1).
QFont font(int size = 15, double scale = 1.0);

// Each glyph is one character, UTF-8 (QString converts implicitly).
#if defined(_WIN32)
#ifdef DELETE  // winnt.h defines DELETE as an access right
#undef DELETE
#endif
inline constexpr const char* CAMERA = "\uE722";
inline constexpr const char* UPLOAD = "\uE898";
inline constexpr const char* HISTORY = "\uE81C";
inline constexpr const char* SETTINGS = "\uE713";
inline constexpr const char* BACK = "\uE72B";
inline constexpr const char* PLAY = "\uE768";
inline constexpr const char* STOP = "\uE71A";
inline constexpr const char* ADD = "\uE710";
inline constexpr const char* EDIT = "\uE70F";
inline constexpr const char* DELETE = "\uE74D";
inline constexpr const char* SAVE = "\uE74E";
inline constexpr const char* REFRESH = "\uE72C";
inline constexpr const char* CLOSE = "\uE711";
inline constexpr const char* SEARCH = "\uE721";
inline constexpr const char* CHECK = "\uE73E";
inline constexpr const char* UNDO = "\uE7A7";
inline constexpr const char* COPY = "\uE8C8";
inline constexpr const char* FOLDER = "\uE8B7";
inline constexpr const char* DOCUMENT = "\uE8A5";
inline constexpr const char* DOWNLOAD = "\uE896";
inline constexpr const char* PRINT = "\uE749";
inline constexpr const char* ZOOM_IN = "\uE8A3";
inline constexpr const char* ZOOM_OUT = "\uE71F";
inline constexpr const char* RUBRIC = "\uE9D5";
inline constexpr const char* ANSWER_KEY = "\uE8D7";
inline constexpr const char* STUDENT = "\uE77B";
inline constexpr const char* ANNOUNCEMENT = "\uE789";
inline constexpr const char* LOCATION = "\uE81D";
inline constexpr const char* SPEED = "\uEC4A";
inline constexpr const char* FLAG = "\uE7C1";
inline constexpr const char* WARNING = "\uE7BA";
inline constexpr const char* HANDWRITING = "\uE929";
inline constexpr const char* DETECT = "\uE721";
inline constexpr const char* PAGES = "\uE7C3";
inline constexpr const char* CHEVRON_RIGHT = "\uE76C";
inline constexpr const char* CHEVRON_LEFT = "\uE76B";
inline constexpr const char* EXCEL = "\uE9F9";
#else
// Inter carries glyphs of its own in parts of the private-use area (E000-E164
// and a few more); a glyph written into an Inter label would be drawn from
// Inter there, so these code points all lie outside those ranges.
inline constexpr const char* CAMERA = "\uE412";         // photo_camera
inline constexpr const char* UPLOAD = "\uE2C6";         // file_upload
inline constexpr const char* HISTORY = "\uE889";        // history
inline constexpr const char* SETTINGS = "\uE8B8";       // settings
inline constexpr const char* BACK = "\uE5C4";           // arrow_back
inline constexpr const char* PLAY = "\uE1C4";           // play_circle
inline constexpr const char* STOP = "\uEF71";           // stop_circle
inline constexpr const char* ADD = "\uE3BA";            // control_point
inline constexpr const char* EDIT = "\uE3C9";           // edit
inline constexpr const char* DELETE = "\uE872";         // delete
inline constexpr const char* SAVE = "\uEB60";           // save_as
inline constexpr const char* REFRESH = "\uE5D5";        // refresh
inline constexpr const char* CLOSE = "\uE5CD";          // close
inline constexpr const char* SEARCH = "\uE8B6";         // search
inline constexpr const char* CHECK = "\uE5CA";          // check
inline constexpr const char* UNDO = "\uE166";           // undo
inline constexpr const char* COPY = "\uE173";           // file_copy
inline constexpr const char* FOLDER = "\uE2C7";         // folder
inline constexpr const char* DOCUMENT = "\uE873";       // description
inline constexpr const char* DOWNLOAD = "\uE2C4";       // file_download
inline constexpr const char* PRINT = "\uE8AD";          // print
inline constexpr const char* ZOOM_IN = "\uE8FF";        // zoom_in
inline constexpr const char* ZOOM_OUT = "\uE900";       // zoom_out
inline constexpr const char* RUBRIC = "\uE6B1";         // checklist
inline constexpr const char* ANSWER_KEY = "\uE73C";     // key
inline constexpr const char* STUDENT = "\uE7FD";        // person
inline constexpr const char* ANNOUNCEMENT = "\uEF49";   // campaign
inline constexpr const char* LOCATION = "\uE55F";       // place
inline constexpr const char* SPEED = "\uE9E4";          // speed
inline constexpr const char* FLAG = "\uE16E";           // outlined_flag
inline constexpr const char* WARNING = "\uE8B2";        // report_problem
inline constexpr const char* HANDWRITING = "\uE746";    // draw
inline constexpr const char* DETECT = "\uE8B6";         // search, as on Windows
inline constexpr const char* PAGES = "\uE666";          // auto_stories
inline constexpr const char* CHEVRON_RIGHT = "\uE5CC";  // chevron_right
inline constexpr const char* CHEVRON_LEFT = "\uE5CB";   // chevron_left
inline constexpr const char* EXCEL = "\uE265";          // table_chart
#endif

/// Every named glyph, for checks that each one renders.
const std::vector<std::pair<const char*, const char*>>& all_glyphs();

/// "{glyph}  {label}": a glyph leading a control's text, two spaces apart.
inline QString with_label(const char* glyph, const QString& label) { return QString::fromUtf8(glyph) + "  " + label; }

}  // namespace penrova::ui::icons
