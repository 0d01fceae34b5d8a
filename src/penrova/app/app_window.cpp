#include "penrova/app/app_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "penrova/app/lazy_pages.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/gui/answer_keys/answer_key_page.h"
#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/classroom/classroom_page.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/design/page_parts.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/gui/home/home_page.h"
#include "penrova/gui/rubrics/rubric_page.h"
#include "penrova/gui/settings/settings_page.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/shell/close_question.h"
#include "penrova/shell/ui_scale.h"
#include "penrova/storage/damaged_file_report.h"
#include "penrova/uploads/upload_service.h"

namespace penrova::ui {

using namespace theme;

const std::vector<PageTitle> PAGE_TITLES = {
    {"home", "Home"},           {"camera", "Capture & Grade"}, {"upload", "Upload & Grade"},   {"classes", "Gradebook"},
    {"classroom", "Classroom"}, {"rubrics", "Rubrics"},        {"answer_keys", "Answer Keys"}, {"history", "History"},
    {"settings", "Settings"},
};

const std::vector<NavGroup> NAV_GROUPS = {
    {"Grade", {{"camera", "Capture & Grade"}, {"upload", "Upload & Grade"}}},
    {"Organise", {{"classes", "Gradebook"}, {"classroom", "Classroom"}, {"history", "History"}}},
};

QString page_title(const std::string& key) {
  for (const auto& row : PAGE_TITLES) {
    if (key == row.key) return QString::fromUtf8(row.title);
  }
  return {};
}

namespace {

// A sidebar heading: the group name in capitals, eyebrow style.
QLabel* nav_heading(ThemeManager& t, QWidget* parent, const QString& text, int side, int above, int below) {
  auto* label = new TextLabel(text.toUpper(), parent);
  label->setObjectName(QStringLiteral("nav_heading"));
  t.style_label(label, NAV_SECTION, font_eyebrow());
  QPointer<QLabel> guard(label);
  t.bind(label, [&t, guard, side, above, below] {
    if (guard) guard->setContentsMargins(t.px(side), t.px(above), t.px(side), t.px(below));
  });
  return label;
}

// Built right after the window's first paint rather than when first shown.
constexpr const char* WORKING_WHILE_HIDDEN[] = {"upload", "settings"};

template <typename P>
LazyPages::Factory page_factory(PageContext& context) {
  return [&context](QWidget* parent) -> Page* { return new P(parent, context); };
}

}  // namespace

PenrovaApp::PenrovaApp(AppServices& services, const WindowOptions& options)
    : QWidget(nullptr), services_(services), theme_(new ThemeManager(this)) {
  context_ = std::make_unique<PageContext>(PageContext{
      services_,
      *theme_,
      Navigation{[this](const std::string& key) { show_page(key); }, [this] { return history_.current(); },
                 [this](const std::string& entry_id) {
                   show_page("history");
                   if (auto* history = dynamic_cast<HistoryPage*>(page("history")))
                     history->select_entry_by_id(entry_id);
                 }},
      options.prompts,
      options.queue_items,
  });
  context_->navigation.open_class = [this](const std::string& class_id) {
    show_page("classes");
    if (auto* gradebook = dynamic_cast<ClassesPage*>(page("classes"))) gradebook->open_class_from_elsewhere(class_id);
  };
  context_->navigation.take_attendance = [this] {
    show_page("classroom");
    if (auto* classroom = dynamic_cast<ClassroomPage*>(page("classroom"))) classroom->open_attendance();
  };

  // 5: title and start-up scaling.
  setWindowTitle(QStringLiteral("Ostrel GradeBook"));
  QSize screen = options.screen_size;
  if (screen.isEmpty()) {
    if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->geometry().size();
  }
  if (screen.isEmpty()) screen = QSize(REFERENCE_SCREEN_W, REFERENCE_SCREEN_H);
  ui_scale_ = startup_ui_scale(services_.config().read([](const AppConfig& c) { return c.ui_scale(); }), screen.width(),
                               screen.height());
  theme_->set_scale(ui_scale_);
  apply_startup_geometry(screen);

  // 6: the two-column grid: sidebar, content.
  auto* grid = new QHBoxLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* sidebar = new QFrame(this);
  sidebar->setObjectName(QStringLiteral("sidebar"));
  auto* content = new QFrame(this);
  content->setObjectName(QStringLiteral("content"));
  grid->addWidget(sidebar);
  grid->addWidget(content, 1);
  build_sidebar(sidebar);
  build_content(content);

  // 7-8: the pages' places (each is built when first needed), zoom keys.
  build_pages();
  bind_zoom_keys();

  // 9: Home (no history entry: nothing was current).
  show_page("home");

  // 10: the queue and uploads pump. The timer is the window's child, so it stops with it.
  pump_timer_ = new QTimer(this);
  pump_timer_->setInterval(QUEUE_PUMP_MS);
  connect(pump_timer_, &QTimer::timeout, this, &PenrovaApp::pump_queue);
  // An idle window sleeps: the pump stops when a run finds nothing to do, and
  // the queue (from any thread, so through a posted call) and the uploads
  // start it again.
  services_.queue().set_change_hook([this] {
    if (pump_wake_posted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pump_wake_posted_ = false;
          wake_pump();
        },
        Qt::QueuedConnection);
  });
  services_.uploads().set_pump_wake([this] { wake_pump(); });
  // Starts the pump's timer when there is work, else leaves it asleep until a wake.
  pump_queue();
  // 11: closeEvent runs the close sequence.
}

PenrovaApp::~PenrovaApp() {
  unhook_pump();
  tooltip::hide_all();
  shut_down_pages();
  // Pages go first, while the context they reach in their destructors still
  // exists (members die before the base class deletes its children).
  pages_->destroy();
}

void PenrovaApp::shut_down_pages() {
  for (Page* p : pages_->all_built()) p->shutdown();
}

void PenrovaApp::apply_startup_geometry(QSize screen) {
  const WindowGeometry g = startup_window_geometry(screen.width(), screen.height());
  setMinimumSize(g.min_width, g.min_height);
  setGeometry(g.x, g.y, g.width, g.height);
}

// ------------------------------------------------------------------ sidebar ---

QPushButton* PenrovaApp::make_nav_button(QWidget* parent, const std::string& key, const QString& title) {
  // A button reads "&" as a shortcut mark; the titles mean the character.
  auto* button = new QPushButton(QString(title).replace('&', QStringLiteral("&&")), parent);
  button->setObjectName(QStringLiteral("nav_%1").arg(qstr(key)));
  button->setProperty("nav_active", false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  QPointer<QPushButton> guard(button);
  theme_->bind(button, [this, guard] {
    if (guard) style_nav_button(guard);
  });
  connect(button, &QPushButton::clicked, this, [this, key] { show_page(key); });
  nav_buttons_[key] = button;
  return button;
}

void PenrovaApp::build_sidebar(QWidget* sidebar) {
  ThemeManager& t = *theme_;
  QPointer<QWidget> side(sidebar);
  t.bind(sidebar, [&t, side] {
    if (!side) return;
    side->setFixedWidth(t.px(SIDEBAR_WIDTH));
    side->setStyleSheet(QStringLiteral("QFrame#sidebar { background: %1; border: none; border-right: 1px solid %2; }")
                            .arg(t.hex(HARBOR_DEEP), t.hex(NAV_BORDER)));
  });

  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(0, 0, 1, 0);  // keep clear of the 1-pixel edge
  column->setSpacing(0);

  // Brand row: the "O" mark and the name.
  auto* brand = new QWidget(sidebar);
  brand->setObjectName(QStringLiteral("brand_row"));
  auto* brand_row = new QHBoxLayout(brand);
  auto* mark = new TextLabel(QStringLiteral("O"), brand);
  mark->setObjectName(QStringLiteral("brand_mark"));
  mark->setAlignment(Qt::AlignCenter);
  auto* name = new TextLabel(QStringLiteral("Ostrel"), brand);
  name->setObjectName(QStringLiteral("brand_name"));
  t.style_label(name, NAV_TEXT_ACTIVE, FontSpec{Face::ui, 17, true});
  brand_row->addWidget(mark);
  brand_row->addWidget(name);
  brand_row->addStretch(1);
  t.bind(brand, [&t, brand_row, mark] {
    brand_row->setContentsMargins(t.px(SPACE_6), t.px(SPACE_7), t.px(SPACE_6), t.px(SPACE_6));
    brand_row->setSpacing(t.px(SPACE_4));
    mark->setFixedSize(t.px(30), t.px(30));
    mark->setFont(t.font(FontSpec{Face::ui, 16, true}));
    mark->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; }")
                            .arg(t.hex(AMBER), t.hex(ON_AMBER))
                            .arg(t.px(RADIUS_SM)));
  });
  column->addWidget(brand);

  // Navigation rows, each with SPACE_4 at the sides and 1 pixel above and below.
  auto* rows = new QWidget(sidebar);
  rows->setObjectName(QStringLiteral("nav_rows"));
  auto* rows_layout = new QVBoxLayout(rows);
  rows_layout->setSpacing(0);
  auto add_row = [&](const std::string& key, const QString& title) {
    auto* holder = new QWidget(rows);
    auto* holder_layout = new QHBoxLayout(holder);
    holder_layout->addWidget(make_nav_button(holder, key, title));
    t.bind(holder, [&t, holder_layout] { holder_layout->setContentsMargins(t.px(SPACE_4), 1, t.px(SPACE_4), 1); });
    rows_layout->addWidget(holder);
  };
  rows_layout->setContentsMargins(0, 0, 0, 0);
  add_row("home", page_title("home"));
  for (const NavGroup& group : NAV_GROUPS) {
    rows_layout->addWidget(nav_heading(t, rows, QString::fromUtf8(group.name), SPACE_6, SPACE_6, SPACE_2));
    for (const PageTitle& entry : group.entries) add_row(entry.key, QString::fromUtf8(entry.title));
  }
  column->addWidget(rows);
  column->addStretch(1);

  // Bottom block: separator, Settings, appearance.
  auto* bottom = new QWidget(sidebar);
  bottom->setObjectName(QStringLiteral("nav_bottom"));
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setSpacing(0);
  auto* line_holder = new QWidget(bottom);
  auto* line_layout = new QHBoxLayout(line_holder);
  auto* line = new QFrame(line_holder);
  line->setObjectName(QStringLiteral("nav_separator"));
  line_layout->addWidget(line);
  t.style_frame(line, FrameRecipe{NAV_BORDER, 0, 0, NAV_BORDER});
  t.bind(line_holder, [&t, line_layout, line] {
    line_layout->setContentsMargins(t.px(SPACE_4), 0, t.px(SPACE_4), t.px(SPACE_4));
    line->setFixedHeight(1);
  });
  bottom_layout->addWidget(line_holder);
  {
    auto* holder = new QWidget(bottom);
    auto* holder_layout = new QHBoxLayout(holder);
    holder_layout->addWidget(make_nav_button(holder, "settings", page_title("settings")));
    t.bind(holder, [&t, holder_layout] { holder_layout->setContentsMargins(t.px(SPACE_4), 1, t.px(SPACE_4), 1); });
    bottom_layout->addWidget(holder);
  }
  auto* appearance = new QWidget(bottom);
  appearance->setObjectName(QStringLiteral("appearance_block"));
  auto* appearance_layout = new QVBoxLayout(appearance);
  appearance_layout->setSpacing(0);
  appearance_layout->addWidget(nav_heading(t, appearance, QStringLiteral("APPEARANCE"), SPACE_3, 0, SPACE_2));
  appearance_menu_ = new QComboBox(appearance);
  appearance_menu_->setObjectName(QStringLiteral("appearance_menu"));
  appearance_menu_->addItems({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
  appearance_menu_->setCurrentIndex(0);  // never stored: every start opens in System
  appearance_menu_->setFocusPolicy(Qt::NoFocus);
  t.style_menu(appearance_menu_, nav_menu_style());
  appearance_layout->addWidget(appearance_menu_);
  t.bind(appearance, [&t, appearance_layout] {
    appearance_layout->setContentsMargins(t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4), 0);
  });
  connect(appearance_menu_, &QComboBox::currentIndexChanged, this, [this](int index) {
    static constexpr Appearance modes[] = {Appearance::system, Appearance::light, Appearance::dark};
    if (index >= 0 && index < 3) theme_->set_appearance(modes[index]);
  });
  bottom_layout->addWidget(appearance);
  t.bind(bottom, [&t, bottom_layout] { bottom_layout->setContentsMargins(0, 0, 0, t.px(SPACE_5)); });
  column->addWidget(bottom);
}

// ------------------------------------------------------------------ content ---

void PenrovaApp::build_content(QWidget* content) {
  ThemeManager& t = *theme_;
  QPointer<QWidget> area(content);
  t.bind(content, [&t, area] {
    if (area)
      area->setStyleSheet(QStringLiteral("QFrame#content { background: %1; border: none; }").arg(t.hex(CANVAS)));
  });
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(content);
  bar->setObjectName(QStringLiteral("back_bar"));
  auto* bar_row = new QHBoxLayout(bar);
  back_button_ = new QPushButton(QStringLiteral("\u2190  Back"), bar);
  back_button_->setObjectName(QStringLiteral("back_button"));
  ButtonRecipe back = btn_tertiary();
  back.width = BACK_BUTTON_WIDTH;
  t.style_button(back_button_, back);
  back_button_->setEnabled(false);
  connect(back_button_, &QPushButton::clicked, this, &PenrovaApp::go_back);
  breadcrumb_ = new TextLabel(bar);
  breadcrumb_->setObjectName(QStringLiteral("breadcrumb"));
  t.style_label(breadcrumb_, MUTED, font_caption());
  bar_row->addWidget(back_button_);
  bar_row->addWidget(breadcrumb_);
  bar_row->addStretch(1);
  t.bind(bar, [&t, bar_row, bar] {
    bar_row->setContentsMargins(t.px(SPACE_PAGE), t.px(SPACE_5), t.px(SPACE_PAGE), 0);
    bar_row->setSpacing(t.px(SPACE_3));
    bar->setFixedHeight(t.px(CONTROL_SM + SPACE_5));
  });
  column->addWidget(bar);

  stack_ = new QStackedWidget(content);
  stack_->setObjectName(QStringLiteral("page_area"));
  stack_->setAttribute(Qt::WA_TranslucentBackground);
  column->addWidget(stack_, 1);
}

void PenrovaApp::build_pages() {
  // In page-table order; each page is built the first time it is shown or
  // reached (page()), so its listeners and keys start with it.
  pages_ = std::make_unique<LazyPages>(stack_);
  PageContext& c = *context_;
  pages_->add("home", page_factory<HomePage>(c));
  pages_->add("camera", page_factory<CameraPage>(c));
  pages_->add("upload", page_factory<UploadPage>(c));
  pages_->add("classes", page_factory<ClassesPage>(c));
  pages_->add("classroom", page_factory<ClassroomPage>(c));
  pages_->add("rubrics", page_factory<RubricPage>(c));
  pages_->add("answer_keys", page_factory<AnswerKeyPage>(c));
  pages_->add("history", page_factory<HistoryPage>(c));
  pages_->add("settings", page_factory<SettingsPage>(c));
}

// ------------------------------------------------------------------- zoom ---

void PenrovaApp::bind_zoom_keys() {
  // Zoom is bound to single key presses only: each change restyles every
  // widget, so a wheel gesture would fire a burst of full rebuilds.
  const auto bind_key = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [action] {
      try {
        action();
      } catch (const FileError&) {
        // The new scale is in effect and kept in memory; the next successful
        // save of the configuration writes it.
      }
    });
  };
  bind_key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { zoom_by(ZOOM_STEP); });
  bind_key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoom_by(ZOOM_STEP); });
  bind_key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { zoom_by(-ZOOM_STEP); });
  bind_key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { set_ui_scale(1.0); });
}

void PenrovaApp::zoom_by(double delta) { set_ui_scale(ui_scale_ + delta); }

void PenrovaApp::set_ui_scale(double scale) {
  const double clamped = clamp_ui_scale(scale);
  if (std::abs(clamped - ui_scale_) < 0.001) return;
  ui_scale_ = clamped;
  theme_->set_scale(clamped);
  services_.config().update([clamped](AppConfig& doc) { doc.set_ui_scale(clamped); });
  services_.save_config();
}

// ------------------------------------------------------------- navigation ---

Page* PenrovaApp::page(const std::string& key) const { return pages_ ? pages_->get(key) : nullptr; }

QPushButton* PenrovaApp::nav_button(const std::string& key) const {
  auto it = nav_buttons_.find(key);
  return it == nav_buttons_.end() ? nullptr : it->second;
}

void PenrovaApp::show_page(const std::string& key, bool remember) {
  tooltip::hide_all();
  if (Page* leaving = pages_->built(history_.current()); leaving && key != history_.current() && !leaving->may_leave())
    return;
  history_.navigate(key, remember);
  refresh_nav();
  if (Page* p = page(key)) {
    stack_->setCurrentWidget(p);
    p->on_show();
  }
  refresh_back_bar();
}

void PenrovaApp::go_back() {
  // The page being left is not pushed, so Back walks the history down to empty.
  if (Page* leaving = pages_->built(history_.current()); leaving && !history_.empty() && !leaving->may_leave()) return;
  const std::optional<std::string> key = history_.back();
  if (!key) return;
  tooltip::hide_all();
  refresh_nav();
  if (Page* p = page(*key)) {
    stack_->setCurrentWidget(p);
    p->on_show();
  }
  refresh_back_bar();
}

void PenrovaApp::refresh_nav() {
  for (auto& [key, button] : nav_buttons_) {
    button->setProperty("nav_active", key == history_.current());
    style_nav_button(button);
  }
}

// The current page shows by fill and text colour only, never by the accent.
void PenrovaApp::style_nav_button(QPushButton* button) {
  const ThemeManager& t = *theme_;
  const bool active = button->property("nav_active").toBool();
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                                       " text-align: left; padding: 0px %4px; }"
                                       "QPushButton:hover { background: %5; }")
                            .arg(active ? t.hex(NAV_ITEM_ACTIVE) : QStringLiteral("transparent"),
                                 t.hex(active ? NAV_TEXT_ACTIVE : NAV_TEXT))
                            .arg(t.px(RADIUS_SM))
                            .arg(t.px(SPACE_4))
                            .arg(t.hex(active ? NAV_ITEM_ACTIVE : NAV_ITEM_HOVER)));
  button->setFont(t.font(active ? font_body_bold() : font_body()));
  button->setFixedHeight(t.px(CONTROL_MD));
}

void PenrovaApp::refresh_back_bar() {
  if (history_.empty()) {
    back_button_->setEnabled(false);
    breadcrumb_->setText(QString());
    return;
  }
  back_button_->setEnabled(true);
  breadcrumb_->setText(QStringLiteral("back to %1").arg(page_title(history_.top())));
}

// --------------------------------------------------------- pump and close ---

void PenrovaApp::wake_pump() {
  if (pump_timer_ && !pump_timer_->isActive()) pump_timer_->start();
}

// No wake may be posted to a window being closed or destroyed.
void PenrovaApp::unhook_pump() {
  services_.queue().set_change_hook(nullptr);
  services_.uploads().set_pump_wake(nullptr);
}

void PenrovaApp::pump_queue() {
  bool dispatched = true;
  try {
    dispatched = services_.queue().dispatch_pending();
  } catch (...) {
    // A listener's failure must not stop the pump: it is the only road by
    // which the workers' changes reach the pages.
  }
  try {
    services_.uploads().pump();
  } catch (...) {
    // Likewise for the uploads' readers, spreadsheets and the file queue's steps.
  }
  // Nothing happened and nothing waits: sleep until a wake.
  if (dispatched || services_.uploads().needs_pump())
    wake_pump();
  else if (pump_timer_)
    pump_timer_->stop();
}

void PenrovaApp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // The rest of start-up waits for the window's first paint, so nothing
  // holds the window up.
  if (QWindow* handle = windowHandle()) {
    handle->installEventFilter(this);
  } else {
    QTimer::singleShot(0, this, [this] { after_first_paint(); });
  }
}

bool PenrovaApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    watched->removeEventFilter(this);
    // The expose paints the window before this event loop turns again.
    QTimer::singleShot(0, this, [this] { after_first_paint(); });
  }
  return QWidget::eventFilter(watched, event);
}

void PenrovaApp::after_first_paint() {
  // Pages with work of their own while another page shows are built now:
  // Upload & Grade reads the file queue and carries on a file a closed
  // window left running; Settings runs the automatic sync.
  for (const char* key : WORKING_WHILE_HIDDEN) (void)page(key);
  // Capture & Grade carries on an upload of its own the last close cut short.
  if (services_.uploads().has_open_uploads_to_resume()) (void)page("camera");
  // Files found damaged while starting (settings, both queues) are named once
  // the window is there to hold the box.
  report_set_aside_files();
}

void PenrovaApp::report_set_aside_files() { show_set_aside_notices(context_->prompts_for(this)); }

void PenrovaApp::closeEvent(QCloseEvent* event) {
  tooltip::hide_all();
  if (const auto busy = close_while_busy_text(services_.queue().get_items(), services_.uploads().is_reading())) {
    const PagePrompts prompts = context_->prompts_for(this);
    if (choose(prompts, QString::fromUtf8(CLOSE_WHILE_BUSY_TITLE), qstr(*busy),
               {QString::fromUtf8(CLOSE_ANYWAY_LABEL), QString::fromUtf8(KEEP_OPEN_LABEL)}) != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  services_.queue().stop();  // not waited for; unfinished papers resume next start
  shut_down_pages();
  unhook_pump();
  if (pump_timer_) pump_timer_->stop();
  event->accept();
}

}  // namespace penrova::ui
