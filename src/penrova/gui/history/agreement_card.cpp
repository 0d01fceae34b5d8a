/*
 * Works out and draws how the teacher's scores compare with the given ones, for the papers picked
 * by two menus. New data or a new class first refills the menus that depend on it; redraw then
 * reads both choices, passes them with the entries and the grade scale to hv::agreement, and puts
 * a newly built panel in the scroll area. The assignment menu depends on the class menu, so it is
 * filled second. Folding changes how much is drawn, not which papers are counted.
 */
#include "penrova/gui/history/agreement_card.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/history/agreement.h"
#include "penrova/history/history_texts.h"

namespace penrova::ui {

using namespace theme;
namespace hv = history_view;

namespace {

// In unscaled units; redraw passes it through px before using it.
constexpr int FIGURES_MAX_HEIGHT = 330;

QString words(const char* text) { return QString::fromUtf8(text); }

// The pointers borrow from the snapshot, so they are good only while someone holds it; here
// snapshot_ does. A null snapshot, as before the first show_snapshot, gives an empty list.
std::vector<const HistoryEntry*> entries_of(const HistorySnapshot* snapshot) {
  std::vector<const HistoryEntry*> out;
  if (snapshot == nullptr) return out;
  out.reserve(snapshot->size());
  for (const auto& entry : snapshot->entries()) out.push_back(entry.get());
  return out;
}

// Refills a menu with "All …" and `names`, keeping the chosen name if it is still there.
void refill(QComboBox* menu, const char* all, const std::vector<std::string>& names) {
  // Read before the menu is cleared. Index 0 is the "All …" item and -1 an empty menu, so only a
  // higher index counts as a choice worth keeping.
  const QString kept = menu->currentIndex() > 0 ? menu->currentText() : QString();
  // Clearing and adding items move the current index, and each move would set off a redraw from a
  // half-filled menu. Callers redraw themselves once the filling is done.
  const QSignalBlocker quiet(menu);
  menu->clear();
  menu->addItem(words(all));
  for (const std::string& name : names) menu->addItem(qstr(name));
  // The name is looked up again because its position may have changed: "Biology" at 1 moves to 2
  // when "Art" is added before it. If it is gone, findText gives -1 and the menu falls back to 0,
  // "All …".
  const int at = kept.isEmpty() ? 0 : menu->findText(kept);
  menu->setCurrentIndex(at < 0 ? 0 : at);
}

// An empty string stands for "All …", so the item's display text never reaches the filter as a
// name.
std::string chosen(const QComboBox* menu) { return menu->currentIndex() > 0 ? to_std(menu->currentText()) : ""; }

}  // namespace

AgreementCard::AgreementCard(ThemeManager& t, QWidget* parent, std::function<void(const std::string&)> open_entry)
    : QWidget(parent), theme_(t), open_entry_(std::move(open_entry)) {
  setObjectName(QStringLiteral("history_agreement"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(t, this, "sm");
  card->setObjectName(QStringLiteral("history_agreement_card"));
  outer->addWidget(card->outer());
  column_ = new QVBoxLayout(card);

  QHBoxLayout* top = row_layout(t, card);
  QLabel* title = make_label(t, card, words(hv::AGREEMENT_HEADER), INK, font_section());
  title->setObjectName(QStringLiteral("history_agreement_header"));
  top->addWidget(title, 1);
  toggle_ = make_button(t, card, words(hv::AGREEMENT_OPEN), "history_agreement_toggle", btn_secondary(CONTROL_SM));
  connect(toggle_, &QPushButton::clicked, this, [this] { set_open(!open_); });
  top->addWidget(toggle_);
  column_->addLayout(top);

  // One above the other: the panel is narrow, and names can be long.
  menus_ = new QWidget(card);
  auto* menus = new QVBoxLayout(menus_);
  menus->setContentsMargins(0, 0, 0, 0);
  t.bind(menus_, [&t, menus] { menus->setSpacing(t.px(SPACE_2)); });
  class_menu_ = new QComboBox(card);
  class_menu_->setObjectName(QStringLiteral("history_agreement_class"));
  class_menu_->setAccessibleName(words(hv::AGREEMENT_CLASS));
  assignment_menu_ = new QComboBox(card);
  assignment_menu_->setObjectName(QStringLiteral("history_agreement_assignment"));
  assignment_menu_->setAccessibleName(words(hv::AGREEMENT_ASSIGNMENT));
  for (QComboBox* menu : {class_menu_, assignment_menu_}) {
    t.style_menu(menu);
    menus->addWidget(menu);
  }
  // Added before the signals are connected. The first item moves the index from -1 to 0, and a
  // redraw at that point would use scroll_ before it is made.
  class_menu_->addItem(words(hv::ALL_CLASSES));
  assignment_menu_->addItem(words(hv::ALL_ASSIGNMENTS));
  menus_->hide();
  column_->addWidget(menus_);
  // The assignments go first because the old choice may not exist in the new class. Their refill
  // is silent, so the figures are drawn once, not twice.
  connect(class_menu_, &QComboBox::currentIndexChanged, this, [this] {
    fill_assignments();
    redraw();
  });
  connect(assignment_menu_, &QComboBox::currentIndexChanged, this, [this] { redraw(); });

  // The figures scroll when the window is too short for them, rather than
  // squeezing the list above or running into each other.
  scroll_ = transparent_scroll(card, QStringLiteral("history_agreement"), Qt::ScrollBarAlwaysOff);
  column_->addWidget(scroll_, 1);

  t.bind(card, [&t, this] {
    column_->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column_->setSpacing(t.px(SPACE_2));
  });
  // There is no snapshot yet, so this draws the figures for an empty set of papers and the scroll
  // area is not left bare.
  redraw();
}

// Hiding the menus does not reset them: a class chosen while open still filters the line shown
// when folded.
void AgreementCard::set_open(bool open) {
  open_ = open;
  toggle_->setText(words(open ? hv::AGREEMENT_CLOSE : hv::AGREEMENT_OPEN));
  menus_->setVisible(open);
  redraw();
}

// The snapshot is stored first because both refills read from it, and the class menu is settled
// before fill_assignments asks for its choice.
void AgreementCard::show_snapshot(std::shared_ptr<const HistorySnapshot> snapshot, const GradeScale& scale) {
  snapshot_ = std::move(snapshot);
  scale_ = scale;
  refill(class_menu_, hv::ALL_CLASSES, hv::agreement_classes(entries_of(snapshot_.get())));
  fill_assignments();
  redraw();
}

void AgreementCard::fill_assignments() {
  refill(assignment_menu_, hv::ALL_ASSIGNMENTS,
         hv::agreement_assignments(entries_of(snapshot_.get()), chosen(class_menu_)));
}

void AgreementCard::redraw() {
  ThemeManager& t = theme_;
  // The previous panel still belongs to scroll_ at this point; only the member is pointed at the
  // new one.
  figures_ = new QWidget(scroll_);
  figures_->setObjectName(QStringLiteral("history_agreement_content"));  // see-through, as the scroller wants
  auto* lines = new QVBoxLayout(figures_);
  lines->setContentsMargins(0, 0, 0, 0);
  t.bind(figures_, [&t, lines] { lines->setSpacing(t.px(SPACE_1)); });

  const hv::AgreementSummary summary =
      hv::agreement(entries_of(snapshot_.get()), {chosen(class_menu_), chosen(assignment_menu_)}, scale_);
  bool first = true;
  std::vector<std::string> shown = hv::agreement_lines(summary);
  // The first line is the one kept when folded. If there were no lines at all, resize would add
  // one blank line.
  if (!open_) shown.resize(1);
  for (const std::string& line : shown) {
    QLabel* label = make_label(t, figures_, qstr(line), first ? INK : SLATE, first ? font_body_bold() : font_body());
    label->setObjectName(QStringLiteral("history_agreement_line"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    lines->addWidget(label);
    first = false;
  }
  // The list of papers needs the card open, enough scored papers and at least one paper to show;
  // otherwise its heading is left out too.
  if (open_ && summary.scored >= hv::MIN_AGREEMENT_PAPERS && !summary.largest.empty()) {
    QLabel* heading = make_label(t, figures_, words(hv::LARGEST_DIFFERENCES), INK, font_subsection());
    heading->setObjectName(QStringLiteral("history_agreement_largest"));
    lines->addWidget(heading);
    for (const hv::AgreementPaper& paper : summary.largest) {
      QPushButton* open = record_button(t, figures_, qstr(paper.text), "history_agreement_paper", btn_secondary());
      // A long name is cut at the card's edge rather than widening the list's side of the page.
      open->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      // Copied because `summary` ends with this call, while the button can be clicked long after.
      const std::string id = paper.entry_id;
      connect(open, &QPushButton::clicked, this, [this, id] { open_entry_(id); });
      lines->addWidget(open);
    }
  }
  scroll_->setWidget(figures_);  // deletes the figures shown before
  // As tall as the figures, up to a cap; past it they scroll.
  figures_->adjustSize();
  // Where px leaves 330 unchanged, figures 200 high set a minimum of 200 and fit whole, while
  // figures 500 high set 330 and scroll when given no more room.
  scroll_->setMinimumHeight(std::min(figures_->sizeHint().height(), t.px(FIGURES_MAX_HEIGHT)));
}

}  // namespace penrova::ui
