/*
 * Presents a gradebook grid as a flat table, draws its cells and turns edits and clicks into
 * callbacks. The model maps a table column to a shown column by subtracting first_score_column(),
 * then to a grid score through shown_. An edit passes from the delegate's line editor through
 * setModelData() to setData(), which reports text that differs from the last one committed. The
 * delegate computes icon positions in glyph_rect() alone, so painting, editor placement and click
 * detection agree on where an icon is.
 */
#include "penrova/gui/gradebook/gradebook_model.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "penrova/foundation/numbers.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

namespace {
// cell() returns a reference, so its "nothing here" result needs an object that outlives the call.
const std::optional<gradebook::Cell> NO_CELL;
}

// Replaces all the data inside one model reset, so attached views drop their old indexes.
// `overall` needs one text per grid row and each entry of `shown` must be a valid position in
// every row's scores, since later lookups do not check either. The grid and the shown list are
// stored before the loop because score_text() reads through them.
void GradebookModel::set_grid(gradebook::Grid grid, std::vector<std::size_t> shown, std::vector<QString> overall) {
  beginResetModel();
  grid_ = std::move(grid);
  shown_ = std::move(shown);
  overall_ = std::move(overall);
  // One text per score cell, row by row. With 3 shown columns, row 2 and shown column 1 sit at 2 *
  // 3 + 1 = 7. setData() uses the same formula.
  committed_.assign(grid_.rows.size() * shown_.size(), QString());
  for (int r = 0; r < static_cast<int>(grid_.rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(shown_.size()); ++c)
      committed_[static_cast<std::size_t>(r) * shown_.size() + static_cast<std::size_t>(c)] = score_text(r, c);
  endResetModel();
}

// A valid parent means a cell is being asked for children; a flat table has none.
int GradebookModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(grid_.rows.size());
}

int GradebookModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : work_column() + 1; }

// Out-of-range positions give the empty cell instead of failing. Otherwise shown_ redirects the
// column: if it holds {2, 0}, shown column 0 reads scores[2] and shown column 1 reads scores[0].
const std::optional<gradebook::Cell>& GradebookModel::cell(int row, int shown) const {
  if (row < 0 || row >= rowCount() || shown < 0 || shown >= score_column_count()) return NO_CELL;
  return grid_.rows[static_cast<std::size_t>(row)].scores[shown_[static_cast<std::size_t>(shown)]];
}

QString GradebookModel::score_text(int row, int shown) const {
  const auto& c = cell(row, shown);
  return c ? qstr(format_short(c->awarded)) : QString();
}

// Display and edit roles share their text, so an editor opens with exactly what the cell shows.
// The accessible text adds the student and column names, because a bare number read aloud says
// nothing about whose score it is.
QVariant GradebookModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), col = index.column();
  const QString name = qstr(student(row));
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    if (col == 0) return name;
    if (col == overall_column()) return overall_[static_cast<std::size_t>(row)];
    if (is_score_column(col)) return score_text(row, col - first_score_column());
    // The work column's text is an icon character, readable when drawn in the icon font, as
    // paint() does.
    return QString::fromUtf8(icons::FOLDER);
  }
  if (role == Qt::AccessibleTextRole) {
    if (col == 0) return name;
    if (col == overall_column()) return name + QStringLiteral(", overall: ") + overall_[static_cast<std::size_t>(row)];
    if (is_score_column(col)) {
      const QString score = score_text(row, col - first_score_column());
      return name + QStringLiteral(", ") + qstr(shown_column(col - first_score_column()).name) + QStringLiteral(": ") +
             (score.isEmpty() ? QStringLiteral("no score") : score);
    }
    return QStringLiteral("Open %1's work folder").arg(name);
  }
  // The overall and work columns have no description and fall through to the empty result at the
  // end.
  if (role == Qt::AccessibleDescriptionRole) {
    if (col == 0) return QStringLiteral("Press Delete to remove this student from the class");
    if (is_score_column(col)) {
      const bool has_entry = cell(row, col - first_score_column()).has_value();
      return has_entry ? QStringLiteral("Type a score and press Enter; Ctrl+H opens the paper in History")
                       : QStringLiteral("Type a score and press Enter");
    }
  }
  if (role == Qt::TextAlignmentRole) return col == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  if (role == Qt::ToolTipRole && col == work_column()) return QStringLiteral("Open work folder");
  return {};
}

// Compares trimmed text, not numbers. If "85" was committed last, " 85 " is ignored, "85.0" is
// reported, and an empty text is reported too, so clearing a score reaches the callback. The grid
// is not changed here: the cell goes on showing the old score until set_grid() brings a new one.
bool GradebookModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !is_score_column(index.column())) return false;
  const int shown = index.column() - first_score_column();
  const QString text = value.toString().trimmed();
  QString& last = committed_[static_cast<std::size_t>(index.row()) * shown_.size() + static_cast<std::size_t>(shown)];
  if (text == last) return false;
  // Must come before the callback. If the callback leads to set_grid(), committed_ is refilled and
  // this reference may no longer be valid.
  last = text;
  if (on_commit_) on_commit_(index.row(), shown, text);
  return true;
}

Qt::ItemFlags GradebookModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (is_score_column(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant GradebookModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section == 0) return QStringLiteral("Student");
  if (section == overall_column()) return QStringLiteral("Overall");
  if (is_score_column(section)) return qstr(shown_column(section - first_score_column()).name);
  return QStringLiteral("Work");
}

// --------------------------------------------------------------- delegate ---

GradebookDelegate::GradebookDelegate(ThemeManager& theme, GradebookModel* model, Actions actions, QObject* parent)
    : QStyledItemDelegate(parent), theme_(theme), model_(model), actions_(std::move(actions)) {}

// Returns an empty rectangle where there is no icon: the overall column and score cells without an
// entry. Its width is then 0, so callers can subtract it without a special case. At a scale of 1,
// a work cell centred at (100, 20) gets its 36 by 26 button at (82, 7).
QRect GradebookDelegate::glyph_rect(const QRect& cell, const QModelIndex& index) const {
  const int col = index.column();
  if (col == 0) {
    const QSize size(theme_.px(24), theme_.px(22));
    return QRect(QPoint(cell.right() - size.width() - theme_.px(SPACE_3), cell.center().y() - size.height() / 2), size);
  }
  if (model_->is_score_column(col)) {
    if (!model_->cell(index.row(), col - model_->first_score_column())) return {};
    const QSize size(theme_.px(22), theme_.px(22));
    return QRect(QPoint(cell.right() - size.width() - theme_.px(SPACE_2), cell.center().y() - size.height() / 2), size);
  }
  if (col == model_->work_column()) {
    const QSize size(theme_.px(36), theme_.px(26));
    return QRect(QPoint(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2), size);
  }
  return {};
}

// Draws the whole cell without the base class, so any state that should be visible, such as hover
// or focus, has to be drawn here. The background goes first because it would cover the rest, and
// save() and restore() keep pen and font changes from leaking into the next cell.
void GradebookDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int col = index.column();
  const QRect r = option.rect;
  painter->save();
  painter->fillRect(r, theme_.color(index.row() % 2 == 0 ? SURFACE : SURFACE_2));
  painter->setPen(theme_.color(BORDER_SUBTLE));
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  const QString text = index.data(Qt::DisplayRole).toString();
  const QRect glyph = glyph_rect(r, index);
  const bool hovered = option.state & QStyle::State_MouseOver;
  if (col == 0) {
    painter->setFont(theme_.font(font_body()));
    painter->setPen(theme_.color(INK));
    // Keeps room on the right for the delete icon. The elided text is measured with the painter's
    // current font, so the font has to be set before this point.
    const QRect text_rect = r.adjusted(theme_.px(SPACE_4), 0, -(glyph.width() + theme_.px(SPACE_4)), 0);
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width()));
    if (hovered) {
      QPainterPath path;
      path.addRoundedRect(glyph, theme_.px(RADIUS_XS), theme_.px(RADIUS_XS));
      painter->fillPath(path, theme_.color(DANGER_TINT));
    }
    painter->setFont(icons::font(15, theme_.scale()));
    painter->setPen(theme_.color(hovered ? DANGER : MUTED));
    painter->drawText(glyph, Qt::AlignCenter, QString::fromUtf8(icons::DELETE));
  } else if (col == model_->overall_column()) {
    painter->setFont(theme_.font(font_mono_bold()));
    painter->setPen(theme_.color(INK));
    painter->drawText(r, Qt::AlignCenter, text);
  } else if (model_->is_score_column(col)) {
    // updateEditorGeometry() repeats this arithmetic so that the editor covers the painted box
    // exactly; change both together. Without a history icon the glyph width is 0 and the box
    // extends to the normal margin.
    const QRect box =
        r.adjusted(theme_.px(SPACE_2), theme_.px(SPACE_2), -(theme_.px(SPACE_2) + glyph.width()), -theme_.px(SPACE_2));
    QPainterPath path;
    path.addRoundedRect(box, theme_.px(RADIUS_XS), theme_.px(RADIUS_XS));
    painter->fillPath(path, theme_.color(SURFACE));
    painter->setPen(theme_.color((option.state & QStyle::State_HasFocus) ? FOCUS_RING : BORDER));
    painter->drawPath(path);
    painter->setFont(theme_.font(font_body()));
    painter->setPen(theme_.color(INK));
    painter->drawText(box, Qt::AlignCenter, text);
    if (!glyph.isEmpty()) {
      painter->setFont(icons::font(15, theme_.scale()));
      painter->setPen(theme_.color(SLATE));
      painter->drawText(glyph, Qt::AlignCenter, QString::fromUtf8(icons::HISTORY));
    }
  } else {
    QPainterPath path;
    path.addRoundedRect(glyph, theme_.px(RADIUS_XS), theme_.px(RADIUS_XS));
    painter->fillPath(path, theme_.color(SECONDARY));
    painter->setPen(theme_.color(BORDER));
    painter->drawPath(path);
    painter->setFont(icons::font(15, theme_.scale()));
    painter->setPen(theme_.color(SLATE));
    painter->drawText(glyph, Qt::AlignCenter, text);
  }
  painter->restore();
}

// The colours and radius are read once, when the editor opens. In the stylesheet, the first arg()
// call fills %1 to %3 together and the second fills the remaining %4.
QWidget* GradebookDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setObjectName(QStringLiteral("gradebook_score_editor"));
  editor->setAlignment(Qt::AlignCenter);
  editor->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
  editor->setFont(theme_.font(font_body()));
  editor->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: "
                                       "%4px; }")
                            .arg(theme_.hex(SURFACE), theme_.hex(INK), theme_.hex(FOCUS_RING))
                            .arg(theme_.px(RADIUS_XS)));
  return editor;
}

void GradebookDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(index.data(Qt::EditRole).toString());
}

// Hands over the raw text; trimming and the test for a real change happen in the model's
// setData().
void GradebookDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text(), Qt::EditRole);
}

void GradebookDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
  const QRect glyph = glyph_rect(option.rect, index);
  editor->setGeometry(option.rect.adjusted(theme_.px(SPACE_2), theme_.px(SPACE_2),
                                           -(theme_.px(SPACE_2) + glyph.width()), -theme_.px(SPACE_2)));
}

// Returning true tells the view that the event is used up, which keeps it from opening an editor.
// Mouse events outside the icon go to the base class, so clicking the score box can still start an
// edit.
bool GradebookDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
      event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect glyph = glyph_rect(option.rect, index);
    if (!glyph.isEmpty() && glyph.contains(mouse->position().toPoint())) {
      // The glyph's action runs once, on release; the press is swallowed so
      // it opens no editor underneath.
      if (event->type() != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton) return true;
      const int col = index.column();
      // A callback that is not set does nothing, yet the click still counts as handled.
      if (col == 0 && actions_.remove_student) {
        actions_.remove_student(index.row());
      } else if (model_->is_score_column(col) && actions_.open_entry) {
        const auto& c = model_->cell(index.row(), col - model_->first_score_column());
        if (c) actions_.open_entry(c->entry_id);
      } else if (col == model_->work_column() && actions_.open_folder) {
        actions_.open_folder(index.row());
      }
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace penrova::ui
