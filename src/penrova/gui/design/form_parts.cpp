/*
 * Allocates Qt widgets under the parent it is given, so the Qt object tree owns them and callers
 * hold borrowed pointers. Sizes that depend on the interface scale are set inside functions handed
 * to ThemeManager::bind, which keep raw pointers to the layouts they adjust. list_panel and
 * editor_panel return structs whose columns the page goes on filling, and save_delete_row appends
 * to the column of an editor panel. A list is refilled by calling clear_list and then adding
 * record_button rows, or one empty_list_label, to its column.
 */
#include "penrova/gui/design/form_parts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/discard.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/text_label.h"

namespace penrova::ui {

using namespace theme;

ButtonRecipe sized(ButtonRecipe r, int width) {
  r.width = width;
  return r;
}

QPushButton* make_button(ThemeManager& t, QWidget* parent, const QString& text, const char* name,
                         const ButtonRecipe& recipe) {
  // Qt reads a single "&" in button text as a shortcut mark, so "R&D" is stored as "R&&D" to show
  // as "R&D". The accessible name below takes the undoubled text.
  auto* button = new QPushButton(QString(text).replace('&', QStringLiteral("&&")), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(text);
  t.style_button(button, recipe);
  return button;
}

QLabel* make_label(ThemeManager& t, QWidget* parent, const QString& text, const ColorPair& color,
                   const FontSpec& font) {
  auto* label = new TextLabel(text, parent);
  t.style_label(label, color, font);
  return label;
}

QLineEdit* make_entry(ThemeManager& t, QWidget* parent, const char* name, const QString& accessible,
                      const QString& placeholder, int width) {
  auto* entry = new QLineEdit(parent);
  entry->setObjectName(QString::fromLatin1(name));
  entry->setAccessibleName(accessible);
  entry->setPlaceholderText(placeholder);
  t.style_entry(entry);
  // A width of 0 or less adds no binding. The manager is captured by reference here and in the
  // other bindings, so it has to outlive them.
  if (width > 0) t.bind(entry, [&t, entry, width] { entry->setFixedWidth(t.px(width)); });
  return entry;
}

QVBoxLayout* inset_card(ThemeManager& t, QWidget* parent, const char* name, QVBoxLayout* column) {
  auto* card = new QFrame(parent);
  card->setObjectName(QString::fromLatin1(name));
  t.style_frame(card, level_1_inset());
  auto* inner = new QVBoxLayout(card);
  // The binding is tied to the card, which also owns the inner layout, so the captured pointer
  // lasts as long as the card does.
  t.bind(card, [&t, inner] {
    inner->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    inner->setSpacing(t.px(SPACE_3));
  });
  column->addWidget(card);
  return inner;
}

QHBoxLayout* row_layout(ThemeManager& t, QWidget* owner) {
  // The row has no parent until the caller adds it to a layout, yet the binding keeps its raw
  // pointer: it must be placed, and must live as long as the owner.
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  t.bind(owner, [&t, row] { row->setSpacing(t.px(SPACE_3)); });
  return row;
}

void two_panel_layout(ThemeManager& t, QWidget* page, QWidget* left, QWidget* right) {
  auto* layout = new QHBoxLayout(page);
  // Stretch factors share the width 1 to 2: 900 free pixels become 300 and 600, unless a panel's
  // minimum size prevents it.
  layout->addWidget(left, 1);
  layout->addWidget(right, 2);
  t.bind(page, [&t, layout] {
    layout->setContentsMargins(t.px(SPACE_5), t.px(SPACE_4), t.px(SPACE_5), t.px(SPACE_4));
    layout->setSpacing(t.px(SPACE_3));
  });
}

ListPanel list_panel(ThemeManager& t, QWidget* page, const char* name, const QString& title) {
  ListPanel panel{};
  panel.card = new Card(t, page, "sm");
  panel.card->setObjectName(QStringLiteral("%1_list_card").arg(QString::fromLatin1(name)));
  panel.column = new QVBoxLayout(panel.card);
  panel.column->addWidget(make_label(t, panel.card, title, INK, font_page_title()));
  auto* scroll =
      transparent_scroll(panel.card, QStringLiteral("%1_list").arg(QString::fromLatin1(name)), Qt::ScrollBarAlwaysOff);
  panel.list_content = scroll->widget();
  panel.list_column = new QVBoxLayout(panel.list_content);
  panel.list_column->setContentsMargins(0, 0, 0, 0);
  // Only the scroller has a stretch, so it takes the spare height, while the title and whatever
  // the page adds below keep their own.
  panel.column->addWidget(scroll, 1);
  // Copies the two layout pointers, because the local panel struct is gone by the time a later
  // scale change runs this.
  t.bind(panel.card, [&t, column = panel.column, list = panel.list_column] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
    list->setSpacing(t.px(SPACE_2));
  });
  return panel;
}

EditorPanel editor_panel(ThemeManager& t, QWidget* page, const char* name, const QString& title,
                         const std::function<void()>& back) {
  EditorPanel panel{};
  const QString prefix = QString::fromLatin1(name);
  panel.card = new Card(t, page, "sm");
  panel.card->setObjectName(prefix + QStringLiteral("_editor_card"));
  auto* card_layout = new QVBoxLayout(panel.card);
  card_layout->setContentsMargins(0, 0, 0, 0);
  // One scroller for the whole editor, so the wheel anywhere over it scrolls
  // it and the rows grow the page instead of nesting a second scroller.
  // Only a large interface scale in a small window needs the sideways bar.
  panel.scroll = transparent_scroll(panel.card, prefix + QStringLiteral("_editor"), Qt::ScrollBarAsNeeded);
  panel.content = panel.scroll->widget();
  card_layout->addWidget(panel.scroll);
  panel.column = new QVBoxLayout(panel.content);

  auto* header = row_layout(t, panel.content);
  auto* back_button =
      make_button(t, panel.content, QStringLiteral("←  Back to Capture"), "back_button", sized(btn_tertiary(), 150));
  // With the page as context, Qt drops the connection when the page is destroyed. The callback
  // must not be empty: calling an empty std::function throws.
  QObject::connect(back_button, &QPushButton::clicked, page, back);
  header->addWidget(back_button);
  header->addWidget(make_page_title(t, panel.content, title));
  header->addStretch(1);
  panel.column->addLayout(header);
  return panel;
}

void save_delete_row(ThemeManager& t, QWidget* page, const EditorPanel& panel, const QString& save_text,
                     const std::function<void()>& save, const std::function<void()>& remove) {
  auto* buttons = row_layout(t, panel.content);
  auto* save_button =
      make_button(t, panel.content, icons::with_label(icons::SAVE, save_text), "save_button", btn_primary());
  QObject::connect(save_button, &QPushButton::clicked, page, save);
  auto* delete_button = make_button(t, panel.content, icons::with_label(icons::DELETE, QStringLiteral("Delete")),
                                    "delete_button", btn_destructive());
  QObject::connect(delete_button, &QPushButton::clicked, page, remove);
  buttons->addWidget(save_button, 1);
  buttons->addWidget(delete_button, 1);
  panel.column->addLayout(buttons);
}

// takeAt hands over the layout item but not its widget, so the two are disposed of separately. The
// widget has to be read before the item is deleted. An item that is a spacer or a nested layout
// has no widget, and a null pointer is passed on for it.
void clear_list(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    discard_later(item->widget());
    delete item;
  }
}

QLabel* empty_list_label(ThemeManager& t, QWidget* parent, const QString& text, const char* name) {
  auto* empty = new TextLabel(text, parent);
  empty->setObjectName(QString::fromLatin1(name));
  empty->setWordWrap(true);
  t.style_label(empty, MUTED, font_body());
  t.bind(empty, [&t, empty] { empty->setMaximumWidth(t.px(200)); });
  return empty;
}

namespace {

// A record's name on its list button: cut with "…" to the button's room, the
// whole name as the tooltip while cut. It asks for the room of its whole
// name, so cutting never shrinks the list it sits in.
class RecordButton : public QPushButton {
 public:
  // The name is kept unescaped beside the button's text, since measuring and cutting must work on
  // what the user reads.
  RecordButton(const QString& name, QWidget* parent) : QPushButton(escaped(name), parent), name_(name) {}

  void set_padding(int padding) {
    padding_ = padding;
    apply();
  }
  // The base class measures the text now shown, which may already be cut, so only its height is
  // used. The width comes from the unescaped name, in which "&" counts once.
  QSize sizeHint() const override {
    const QSize base = QPushButton::sizeHint();
    return {fontMetrics().horizontalAdvance(name_) + padding_, base.height()};
  }
  // QPushButton would return the full size hint here, and one long name would then force the list
  // wider than its panel. Room for about six characters lets the layout squeeze the button; the
  // height is fixed by record_button.
  QSize minimumSizeHint() const override { return {padding_ + fontMetrics().averageCharWidth() * 6, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    apply();
  }
  void changeEvent(QEvent* event) override {
    QPushButton::changeEvent(event);
    // Either change can alter the font metrics, so the same width may hold more or less of the
    // name.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) apply();
  }

 private:
  static QString escaped(QString text) { return text.replace('&', QStringLiteral("&&")); }
  // Works out the room and refreshes text and tooltip. At width 150 and padding 30 the room is
  // 120: a name measuring 160 is cut and gets a tooltip, one measuring 100 is shown whole and its
  // tooltip is cleared. A width below the padding gives room 0, not a negative number.
  void apply() {
    // Until a layout has given it a width, the button shows the whole name.
    const int room = testAttribute(Qt::WA_Resized) ? std::max(0, width() - padding_) : QWIDGETSIZE_MAX;
    const QString shown = fontMetrics().elidedText(name_, Qt::ElideRight, room);
    // Escaping follows the cut: done first, doubled ampersands would count as extra width and a
    // pair could be split.
    const QString text = escaped(shown);
    // setText asks for a new layout, so it is skipped when nothing changed. As the hinted width
    // ignores the shown text, a cut cannot set off another resize.
    if (text != this->text()) setText(text);
    setToolTip(shown != name_ ? name_ : QString());
  }
  QString name_;
  int padding_ = 0;
};

}  // namespace

QPushButton* record_button(ThemeManager& t, QWidget* parent, const QString& name, const char* object_name,
                           const ButtonRecipe& recipe) {
  auto* button = new RecordButton(name, parent);
  // The binding builds its style selector from this name, so it must be set before the binding
  // runs.
  button->setObjectName(QString::fromLatin1(object_name));
  button->setAccessibleName(name);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The recipe is captured by value because the function outlives the caller's reference.
  t.bind(button, [&t, button, recipe] {
    button->set_padding(t.px(12) + t.px(SPACE_4) + 4);  // the left and right padding and the border
    const QString selector = QStringLiteral("QPushButton#%1").arg(button->objectName());
    // Of two equally specific style rules the later wins, so the alignment and left padding are
    // appended after the recipe's rules.
    button->setStyleSheet(t.button_qss(recipe, selector) +
                          QStringLiteral("%1 { text-align: left; padding-left: %2px; }").arg(selector).arg(t.px(12)));
    button->setFont(t.font(recipe.font));
    button->setFixedHeight(t.px(recipe.height));
    button->setCursor(Qt::PointingHandCursor);
  });
  return button;
}

QScrollArea* transparent_scroll(QWidget* parent, const QString& name, Qt::ScrollBarPolicy sideways) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name + QStringLiteral("_scroll"));
  // Keeps the content as wide as the viewport, so rows fill the list; otherwise the content would
  // keep its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(sideways);
  auto* content = new QWidget(scroll);
  content->setObjectName(name + QStringLiteral("_content"));
  scroll->setWidget(content);
  scroll->viewport()->setObjectName(name + QStringLiteral("_viewport"));
  // Selecting by object name confines the transparency to these three widgets, so controls inside
  // the content keep their backgrounds. The name is pasted into the selectors and must therefore
  // be a valid style sheet identifier.
  scroll->setStyleSheet(QStringLiteral("QScrollArea#%1_scroll, QWidget#%1_viewport, QWidget#%1_content "
                                       "{ background: transparent; }")
                            .arg(name));
  return scroll;
}

}  // namespace penrova::ui
