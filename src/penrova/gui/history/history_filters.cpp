// The History list's filters (class, assignment, dates) and "Export to
// Excel" of the papers they let through. Which entries pass, the menus'
// choices and the sheet's name are decided in history/history_filter.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/text.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/history/history_list_model.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/history/history_filter.h"
#include "penrova/history/history_texts.h"
#include "penrova/reports/excel_export.h"
#include "penrova/shell/app_services.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova::ui {

using namespace theme;
namespace hv = history_view;

namespace {

std::string today() { return clock::iso_local_date(clock::now()); }

QComboBox* filter_menu(ThemeManager& t, QWidget* parent, const char* name, const char* accessible) {
  auto* menu = new ElidingComboBox(parent);
  menu->setObjectName(QString::fromLatin1(name));
  menu->setAccessibleName(qstr(accessible));
  t.style_menu(menu);
  return menu;
}

// Fills a menu with `values`, choosing the one equal to `chosen` (else "all").
void fill(QComboBox* menu, const std::vector<hv::FilterChoice>& values, const std::optional<std::string>& chosen) {
  // Clearing and refilling move the current index, which emits currentIndexChanged. Callers either
  // hold filling_menus_ or run before that signal is connected.
  menu->clear();
  int pick = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    menu->addItem(qstr(values[i].label));
    if (values[i].value == chosen) pick = static_cast<int>(i);
  }
  menu->setCurrentIndex(pick);
}

// An empty result stands both for a choice without a value, such as "all", and for an index
// outside the list, such as the -1 Qt gives when nothing is chosen. Either way the filter is left
// unrestricted.
std::optional<std::string> value_at(const std::vector<hv::FilterChoice>& values, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return std::nullopt;
  return values[static_cast<std::size_t>(index)].value;
}

}  // namespace

void HistoryPage::build_filter_rows(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  QHBoxLayout* menus = row_layout(t, card);
  class_filter_ = filter_menu(t, card, "history_class_filter", hv::AGREEMENT_CLASS);
  assignment_filter_ = filter_menu(t, card, "history_assignment_filter", hv::AGREEMENT_ASSIGNMENT);
  menus->addWidget(class_filter_, 1);
  menus->addWidget(assignment_filter_, 1);
  column->addLayout(menus);

  QHBoxLayout* dates = row_layout(t, card);
  dates_filter_ = filter_menu(t, card, "history_dates_filter", hv::DATES_LABEL);
  // filter_changed casts the row number straight back to a DatePreset, so DATE_PRESETS has to list
  // the presets in the order of their enum values, starting at 0.
  for (const hv::DatePreset preset : hv::DATE_PRESETS) dates_filter_->addItem(qstr(hv::date_preset_label(preset)));
  dates->addWidget(dates_filter_, 1);
  // The two days of "Between dates…", shown only for it.
  range_row_ = new QWidget(card);
  range_row_->setObjectName(QStringLiteral("history_date_range"));
  QHBoxLayout* range = row_layout(t, range_row_);
  range_row_->setLayout(range);
  const auto day_box = [&](const char* name, const char* label) {
    QLineEdit* box = make_entry(t, range_row_, name, qstr(label), qstr(hv::DATE_PLACEHOLDER));
    // editingFinished comes on Enter or when the focus leaves, so a half-typed day is not judged.
    // setText does not emit it, so filling the boxes from code does not start another filter pass.
    connect(box, &QLineEdit::editingFinished, this, [this, box] {
      const std::string refusal = hv::date_field_refusal(to_std(box->text()));
      if (!refusal.empty()) {
        prompts_.warning(qstr(hv::DATE_REFUSED_TITLE), qstr(refusal));
        return;
      }
      filter_changed();
    });
    return box;
  };
  range->addWidget(make_label(t, range_row_, qstr(hv::FROM_LABEL), SLATE, font_label()));
  from_date_ = day_box("history_from_date", hv::FROM_LABEL);
  range->addWidget(from_date_, 1);
  range->addWidget(make_label(t, range_row_, qstr(hv::TO_LABEL), SLATE, font_label()));
  to_date_ = day_box("history_to_date", "To");
  range->addWidget(to_date_, 1);
  range_row_->hide();
  // The two days on a line of their own, so neither they nor the menu are cut.
  column->addLayout(dates);
  column->addWidget(range_row_);

  // Both lists run parallel to their menu's rows, since value_at looks a choice up by row number.
  // Until a snapshot arrives they hold only the "all" row.
  class_values_ = {{hv::ALL_CLASSES_CHOICE, std::nullopt}};
  assignment_values_ = {{hv::ALL_ASSIGNMENTS_CHOICE, std::nullopt}};
  fill(class_filter_, class_values_, std::nullopt);
  fill(assignment_filter_, assignment_values_, std::nullopt);
  // Connected last: adding the first item to an empty menu already changes its index, and that
  // would run filter_changed while the rows are still being built.
  for (QComboBox* menu : {class_filter_, assignment_filter_, dates_filter_})
    connect(menu, &QComboBox::currentIndexChanged, this, [this] { filter_changed(); });
}

void HistoryPage::build_export_row(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  QHBoxLayout* row = row_layout(t, card);
  shown_count_ = new TextLabel(card);
  shown_count_->setObjectName(QStringLiteral("history_shown_count"));
  t.style_label(shown_count_, SLATE, font_label());
  row->addWidget(shown_count_, 1);
  export_excel_button_ = make_button(t, card, icons::with_label(icons::DOWNLOAD, qstr(hv::EXPORT_EXCEL_LABEL)),
                                     "history_export_excel", btn_secondary(CONTROL_SM));
  export_excel_button_->setAccessibleName(qstr(hv::EXPORT_EXCEL_LABEL));
  tooltip::attach(export_excel_button_, qstr(hv::EXPORT_EXCEL_TOOLTIP));
  // Stays off until show_filtered finds at least one paper to show.
  export_excel_button_->setEnabled(false);
  connect(export_excel_button_, &QPushButton::clicked, this, &HistoryPage::export_excel);
  row->addWidget(export_excel_button_);
  column->addLayout(row);
}

void HistoryPage::refill_filter_menus() {
  filling_menus_ = true;
  class_values_ = hv::class_choices(*full_);
  fill(class_filter_, class_values_, filter_.class_name);
  // Read back because fill falls to row 0 when the chosen class is no longer in the history. The
  // filter must follow what the menu now shows.
  filter_.class_name = value_at(class_values_, class_filter_->currentIndex());
  filling_menus_ = false;
  // Comes after the class is settled, because the assignments offered depend on
  // filter_.class_name. It sets and clears filling_menus_ itself; the flag is a plain bool and
  // does not nest.
  refill_assignment_menu();
}

void HistoryPage::refill_assignment_menu() {
  filling_menus_ = true;
  assignment_values_ = hv::assignment_choices(*full_, filter_.class_name);
  fill(assignment_filter_, assignment_values_, filter_.assignment);
  filter_.assignment = value_at(assignment_values_, assignment_filter_->currentIndex());
  filling_menus_ = false;
}

void HistoryPage::filter_changed() {
  // A refill in progress emits index changes too; reading the menus then would overwrite the
  // filter with half-filled choices.
  if (filling_menus_) return;
  const std::optional<std::string> class_name = value_at(class_values_, class_filter_->currentIndex());
  if (class_name != filter_.class_name) {
    // Another class offers its own assignments.
    filter_.class_name = class_name;
    // Must run before the assignment is read below, so that the row number and assignment_values_
    // belong to the same class.
    refill_assignment_menu();
  }
  filter_.assignment = value_at(assignment_values_, assignment_filter_->currentIndex());
  const auto preset = static_cast<hv::DatePreset>(std::max(0, dates_filter_->currentIndex()));
  // The hidden row marks the moment of switching to this preset. While it stays open, typed days
  // are kept; picking another preset and coming back fills in the last 30 days again.
  if (preset == hv::DatePreset::between && range_row_->isHidden()) {
    // Opened on the last 30 days, for the teacher to change.
    const hv::DateRange start = hv::preset_range(hv::DatePreset::last_30_days, today());
    from_date_->setText(qstr(start.from));
    to_date_->setText(qstr(start.to));
  }
  range_row_->setVisible(preset == hv::DatePreset::between);
  // The range is worked out from today's date here and then stored. A later snapshot is filtered
  // with the same days until a menu or day box changes again.
  filter_.dates =
      hv::preset_range(preset, today(), hv::typed_range(to_std(from_date_->text()), to_std(to_date_->text())));
  show_filtered();
}

void HistoryPage::reset_filters() {
  filter_ = {};
  filling_menus_ = true;
  // Changed under the flag: otherwise filter_changed would read the class and assignment menus,
  // still on their old rows, back into the filter just cleared.
  dates_filter_->setCurrentIndex(0);
  range_row_->hide();
  filling_menus_ = false;
  refill_filter_menus();
  show_filtered();
}

void HistoryPage::show_filtered() {
  std::vector<HistorySnapshot::EntryPtr> shown = hv::filter_entries(*full_, filter_);
  // Counted before the vector is moved into the new snapshot.
  const std::size_t count = shown.size();
  model_->set_snapshot(std::make_shared<const HistorySnapshot>(std::move(shown), full_->revision()));
  shown_count_->setText(qstr(hv::shown_count_text(count, full_->size(), !filter_.shows_everything())));
  export_excel_button_->setEnabled(count > 0);
  // Resetting the model drops the view's current row, so the open paper is marked again. If the
  // filter hides it, row_of gives -1 and its detail stays open with no row marked.
  if (selected_) {
    const int row = model_->row_of(selected_->id());
    if (row >= 0) list_->setCurrentIndex(model_->index(row));
  }
}

void HistoryPage::export_excel() {
  // A copy of the entry pointers, so the job keeps exactly these papers even if the list is
  // filtered or refreshed while it runs.
  std::vector<HistorySnapshot::EntryPtr> shown = model_->snapshot()->entries();
  if (shown.empty()) {
    prompts_.info(qstr(hv::NOTHING_SHOWN_TITLE), qstr(hv::NOTHING_SHOWN_TEXT));
    return;
  }
  const QString path = choose_save_(qstr(hv::EXPORT_EXCEL_DIALOG_TITLE), qstr(hv::export_sheet_name(filter_, today())),
                                    qstr(hv::EXCEL_FILTER));
  if (path.isEmpty()) return;
  const GradeScale scale = services().config().read([](const AppConfig& c) { return c.grade_scale(); });
  const std::filesystem::path out = qstr_to_path(path);
  // Copied here, like the grade scale, so the background job reads no member of the page.
  const hv::HistoryFilter filter = filter_;
  export_excel_button_->setEnabled(false);
  auto job = services().jobs().submit([shown = std::move(shown), filter, out, scale](JobContext&) {
    return hv::export_shown_xlsx(shown, filter, out, scale);
  });
  poller_->watch<std::size_t>(job, [this, out](Outcome<std::size_t> outcome) {
    // Asks the list as it is now, not as it was at the click: if it was filtered down to nothing
    // during the export, the button stays off.
    export_excel_button_->setEnabled(model_->rowCount() > 0);
    if (!outcome.ok()) {
      prompts_.error(QString::fromUtf8(SAVE_FAILED_TITLE), qstr(outcome.failure().message));
      return;
    }
    prompts_.info(QString::fromUtf8(RESULTS_SAVED_TITLE), qstr(results_saved_text(outcome.value(), path_to_utf8(out))));
  });
}

}  // namespace penrova::ui
