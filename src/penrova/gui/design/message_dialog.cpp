/*
 * Builds a modal box to suit its message kind and turns the way it is closed into an Answer. The
 * constructor stacks title, text, optional detail, optional entry and buttons, then binds their
 * sizes to the interface scale. A button click stores its own answer and ends the dialog, while
 * reject() stores the escape answer; ask() runs the dialog and returns whichever was stored. The
 * free functions each put a box on the stack, ask once and reduce the result to what their caller
 * needs.
 */
#include "penrova/gui/design/message_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

namespace {

using namespace theme;

// Interface units: the box's width, its text column, the glyph's size.
constexpr int BOX_WIDTH = 440;
constexpr int GLYPH_SIZE = 22;
constexpr int BUTTON_MIN_WIDTH = 88;

QLabel* wrapped_label(QWidget* parent, const QString& text, const char* name) {
  auto* label = new TextLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  // Without this QLabel guesses the format, and a message containing something like "<b>" could be
  // rendered as markup instead of shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Warnings and errors carry a glyph in their tone; questions and notes none.
const ColorPair* glyph_tone(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return &WARNING;
    case MessageKind::error: return &DANGER;
    case MessageKind::question:
    case MessageKind::information:
    case MessageKind::text_input:
    default: return nullptr;
  }
}

}  // namespace

// The escape answer is what closing without a button means: cancel for text input, ok for
// information, warning and error, and for a question cancel if that button exists, else no.
// with_cancel affects questions only.
MessageDialog::MessageDialog(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                             const QString& detail, bool with_cancel)
    : QDialog(parent),
      kind_(kind),
      escape_answer_(kind == MessageKind::text_input ? Answer::cancel
                     : kind != MessageKind::question ? Answer::ok
                     : with_cancel                   ? Answer::cancel
                                                     : Answer::no) {
  // Starts from the escape answer, so ask() has a valid result even if no button is ever clicked.
  answer_ = escape_answer_;
  setObjectName(QStringLiteral("message_dialog"));
  setWindowTitle(title);
  setAccessibleName(title);
  setAccessibleDescription(text);
  setModal(true);
  ThemeManager& t = ThemeManager::of(parent);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Ties the dialog to its layout's size hint and stops the user resizing it, so the label widths
  // set in the binding below decide the box's size.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("message_panel"));
  t.style_frame(panel, level_2(0));
  outer->addWidget(panel);
  auto* column = new QVBoxLayout(panel);

  auto* header = new QHBoxLayout();
  QLabel* glyph = nullptr;
  if (const ColorPair* tone = glyph_tone(kind)) {
    // Warnings and errors share this glyph; the tone and the accessible name tell them apart.
    glyph = new TextLabel(QString::fromUtf8(icons::WARNING), panel);
    glyph->setObjectName(QStringLiteral("message_glyph"));
    glyph->setAccessibleName(kind == MessageKind::error ? QStringLiteral("Error") : QStringLiteral("Warning"));
    t.style_label(glyph, *tone, FontSpec{Face::icon, GLYPH_SIZE, false});
    header->addWidget(glyph, 0, Qt::AlignTop);
  }
  QLabel* title_label = wrapped_label(panel, title, "message_title");
  t.style_label(title_label, INK, font_section());
  header->addWidget(title_label, 1);
  column->addLayout(header);

  QLabel* text_label = wrapped_label(panel, text, "message_text");
  t.style_label(text_label, INK, font_body());
  column->addWidget(text_label);

  QFrame* well = nullptr;
  QLabel* detail_label = nullptr;
  // An empty detail leaves both the well and its label null, which is why the binding tests only
  // the well before using either.
  if (!detail.isEmpty()) {
    well = new QFrame(panel);
    well->setObjectName(QStringLiteral("message_detail_well"));
    t.style_frame(well, FrameRecipe{SURFACE_2, RADIUS_SM, 1, BORDER});
    auto* well_column = new QVBoxLayout(well);
    detail_label = wrapped_label(well, detail, "message_detail");
    t.style_label(detail_label, SLATE, font_caption());
    well_column->addWidget(detail_label);
  }
  if (well) column->addWidget(well);
  if (kind == MessageKind::text_input) {
    entry_ = new QLineEdit(panel);
    entry_->setObjectName(QStringLiteral("message_entry"));
    entry_->setAccessibleName(title);
    t.style_entry(entry_);
    column->addWidget(entry_);
  }

  buttons_ = new QHBoxLayout();
  // The leading stretch takes the spare width and pushes the buttons to the trailing edge.
  buttons_->addStretch(1);
  if (kind == MessageKind::question) {
    add_button(Answer::yes, QStringLiteral("Yes"), true);
    add_button(Answer::no, QStringLiteral("No"), false);
    if (with_cancel) add_button(Answer::cancel, QStringLiteral("Cancel"), false);
  } else {
    add_button(Answer::ok, QStringLiteral("OK"), true);
    if (kind == MessageKind::text_input) add_button(Answer::cancel, QStringLiteral("Cancel"), false);
  }
  column->addLayout(buttons_);

  // Sizes follow the interface scale: the labels get a fixed width so the
  // wrapped text sets the box's height.
  QPointer<QLabel> glyph_guard(glyph);
  t.bind(this, [&t, column, header, well, glyph_guard, title_label, text_label, detail_label, this] {
    const int pad = t.px(SPACE_7);
    // If the box scales to 440 and the pad to 24, the inner width is 440 - 48 - 2 = 390.
    const int inner = t.px(BOX_WIDTH) - 2 * pad - 2;  // less the panel's 1-pixel edge
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(t.px(SPACE_4));
    header->setSpacing(t.px(SPACE_3));
    // Reads the spacing set just above, so the order matters. With a glyph of 22 and a spacing of
    // 8, the title gets 390 - 30 = 360; with no glyph it gets the full 390.
    const int glyph_room = glyph_guard ? t.px(GLYPH_SIZE) + header->spacing() : 0;
    if (glyph_guard) glyph_guard->setFixedWidth(t.px(GLYPH_SIZE));
    title_label->setFixedWidth(inner - glyph_room);
    text_label->setFixedWidth(inner);
    if (well) {
      const int well_pad = t.px(SPACE_4);
      well->layout()->setContentsMargins(well_pad, well_pad, well_pad, well_pad);
      // The well's own 1-pixel border takes the last 2: with a well pad of 16, 390 - 32 - 2 = 356.
      detail_label->setFixedWidth(inner - 2 * well_pad - 2);
    }
    buttons_->setSpacing(t.px(SPACE_3));
    buttons_->setContentsMargins(0, t.px(SPACE_3), 0, 0);
    // Buttons that this kind of box does not have are null here.
    for (QPushButton* b : {yes_, no_, cancel_, ok_}) {
      if (b) b->setMinimumWidth(t.px(BUTTON_MIN_WIDTH));
    }
    // Runs last, because the wrapped labels' heights follow from the widths just set.
    adjustSize();
  });

  // A question has a Yes and every other kind an OK, so this is never null. As the default button
  // it also answers Enter typed in the entry.
  QPushButton* first = yes_ ? yes_ : ok_;
  first->setDefault(true);
  if (entry_)
    entry_->setFocus(Qt::OtherFocusReason);
  else
    first->setFocus(Qt::OtherFocusReason);
}

// Needs buttons_ to exist already. The member set at the end is how button() and the size binding
// find the button later.
void MessageDialog::add_button(Answer answer, const QString& text, bool primary) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(QStringLiteral("message_%1").arg(text.toLower()));
  b->setAccessibleName(text);
  b->setIcon(QIcon());  // text only, whatever the platform's button icons
  ThemeManager::of(this).style_button(b, primary ? btn_primary() : btn_secondary());
  connect(b, &QPushButton::clicked, this, [this, answer] {
    // The answer is stored before done() ends the loop in ask(). done() is called directly because
    // reject() would overwrite the answer: No in a question with Cancel would come back as cancel.
    answer_ = answer;
    done(answer == Answer::yes || answer == Answer::ok ? Accepted : Rejected);
  });
  buttons_->addWidget(b);
  switch (answer) {
    case Answer::yes: yes_ = b; break;
    case Answer::no: no_ = b; break;
    case Answer::cancel: cancel_ = b; break;
    case Answer::ok:
    default: ok_ = b; break;
  }
}

// Gives null for an answer this box offers no button for.
QPushButton* MessageDialog::button(Answer answer) const {
  switch (answer) {
    case Answer::yes: return yes_;
    case Answer::no: return no_;
    case Answer::cancel: return cancel_;
    case Answer::ok:
    default: return ok_;
  }
}

// Qt calls this for Escape and for closing the window. The buttons bypass it, so it cannot replace
// a clicked answer.
void MessageDialog::reject() {
  answer_ = escape_answer_;
  QDialog::reject();
}

Answer MessageDialog::ask() {
  exec();
  return answer_;
}

bool ask_question(QWidget* parent, const QString& title, const QString& text) {
  MessageDialog box(parent, MessageKind::question, title, text);
  // Escape counts as no here, so only Yes gives true.
  return box.ask() == Answer::yes;
}

Answer ask_question_or_cancel(QWidget* parent, const QString& title, const QString& text) {
  MessageDialog box(parent, MessageKind::question, title, text, {}, true);
  return box.ask();
}

void show_information(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
  // The answer is dropped, since ok is the only one this kind can give; the same holds for
  // warnings and errors.
  MessageDialog(parent, MessageKind::information, title, text, detail).ask();
}

void show_warning(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
  MessageDialog(parent, MessageKind::warning, title, text, detail).ask();
}

void show_error(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
  MessageDialog(parent, MessageKind::error, title, text, detail).ask();
}

// Cancel and Escape give nullopt, while OK on an empty entry gives an empty string, so callers can
// tell the two apart. The text is copied out before the box and its entry are destroyed.
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& text) {
  MessageDialog box(parent, MessageKind::text_input, title, text);
  if (box.ask() != Answer::ok) return std::nullopt;
  return box.entry()->text();
}

}  // namespace penrova::ui
