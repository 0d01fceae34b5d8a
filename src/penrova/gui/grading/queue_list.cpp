/*
 * Draws the grading queue and passes the user's actions on to the queue manager. A change reported
 * by the queue and the actions that alter it both lead to redraw, which takes plain row data from
 * queue_view, marks the old row widgets stale and builds new ones. Buttons hold copies of item
 * ids, so they need nothing from the view they were drawn from. Clicks elsewhere on a finished row
 * go through eventFilter, which finds the history id in a property on the row. The labels above
 * body_ stay for the life of the widget; everything inside it is replaceable.
 */
#include "penrova/gui/grading/queue_list.h"

#include <exception>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

#include "penrova/gui/design/discard.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/queue/queue_rows.h"
#include "penrova/shell/app_services.h"
#include "penrova/uploads/upload_service.h"
#include "penrova/uploads/upload_texts.h"

namespace penrova::ui {

using namespace theme;

namespace {

// Set on a row's frame by redraw and looked up by eventFilter. Both must use the same key, or
// clicking a row does nothing.
constexpr const char* kHistoryProperty = "history_id";

// Muted leaves the switch instead of returning inside it, so a value outside the enum gets MUTED
// too. With no default label, a compiler can warn when a new tone is not handled.
const ColorPair& tone_color(StatusTone tone) {
  switch (tone) {
    case StatusTone::harbor: return HARBOR;
    case StatusTone::success: return SUCCESS;
    case StatusTone::danger: return DANGER;
    case StatusTone::muted: break;
  }
  return MUTED;
}

// The recipe lists height before width, the reverse of the parameters here: small_button(110, 24)
// puts 24 first and 110 second.
ButtonRecipe small_button(int width, int height) {
  ButtonRecipe r{SECONDARY, SECONDARY_HOVER, INK, height, width};
  r.font = font_label();
  r.border_width = 1;
  r.border = BORDER;
  return r;
}

}  // namespace

// Builds the fixed parts but does not call redraw itself. The context is kept by reference and the
// prompts by pointer, so both must outlive this widget.
QueueList::QueueList(QWidget* parent, PageContext& context, const PagePrompts* prompts,
                     std::function<void(const QString&)> set_caption, UploadOrigin uploads)
    : QWidget(parent), context_(context), prompts_(prompts), set_caption_(std::move(set_caption)), uploads_(uploads) {
  setObjectName(QStringLiteral("queue_list"));
  ThemeManager& t = context_.theme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  summary_ = new TextLabel(this);
  summary_->setObjectName(QStringLiteral("queue_summary"));
  t.style_label(summary_, SLATE, font_label());
  column->addWidget(summary_);
  save_warning_ = new TextLabel(this);
  save_warning_->setObjectName(QStringLiteral("queue_save_warning"));
  save_warning_->setWordWrap(true);
  t.style_label(save_warning_, WARNING, font_body_bold());
  save_warning_->hide();
  column->addWidget(save_warning_);
  body_ = new QWidget(this);
  body_layout_ = new QVBoxLayout(body_);
  body_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(body_);
  t.bind(this, [&t, column, this] {
    column->setSpacing(t.px(SPACE_3));
    body_layout_->setSpacing(t.px(3));
  });
  // Registered last because redraw writes to the labels and body_layout_, which must exist by
  // then. The callback holds `this`, so the id is kept for the destructor to remove it.
  listener_ = context_.services.queue().add_listener([this] { redraw(); });
}

// Without this the queue would go on calling redraw on a destroyed widget. The services must
// therefore still exist when the list goes away.
QueueList::~QueueList() { context_.services.queue().remove_listener(listener_); }

QList<QWidget*> QueueList::rows() const {
  QList<QWidget*> out;
  // Discarded rows can still be children of body_ for a while, so the stale mark is what tells old
  // from new. A fresh row has no such property, which reads as false.
  for (QWidget* w : body_->findChildren<QWidget*>(QStringLiteral("queue_row"), Qt::FindDirectChildrenOnly)) {
    if (!w->property("stale").toBool()) out.push_back(w);
  }
  return out;
}

void QueueList::redraw() {
  ThemeManager& t = context_.theme;
  GradeQueueManager& queue = context_.services.queue();
  // A page can supply its own items through queue_items; std::apply spreads the returned tuple
  // over queue_view's arguments. The save problem below comes from the real queue in either case.
  const QueueView view = context_.queue_items ? std::apply(queue_view, context_.queue_items())
                                              : queue_view(queue.get_items(), queue.counts());
  summary_->setText(qstr(view.summary));
  show_save_problem(queue.save_problem());

  // Rows go away later, not now: this may run from a click on one of their buttons.
  for (QObject* child : body_->children()) {
    // The layout is also a child object of body_. The cast skips it, so it survives to take the
    // new rows.
    if (auto* w = qobject_cast<QWidget*>(child)) {
      // Marked before being discarded, so rows() leaves it out at once, whenever the deletion
      // happens.
      w->setProperty("stale", true);
      discard_later(w);
    }
  }

  if (view.rows.empty()) {
    // Each page says how work gets here from it.
    auto* empty = new TextLabel(
        QString::fromUtf8(uploads_ == UploadOrigin::upload_page ? UPLOAD_EMPTY_QUEUE_TEXT : EMPTY_QUEUE_TEXT), body_);
    empty->setObjectName(QStringLiteral("queue_empty"));
    empty->setWordWrap(true);
    t.style_label(empty, MUTED, font_body());
    t.bind(empty, [&t, empty] { empty->setMaximumWidth(t.px(380)); });
    body_layout_->addWidget(empty);
    return;
  }

  for (const QueueRow& row : view.rows) {
    auto* frame = new QFrame(body_);
    frame->setObjectName(QStringLiteral("queue_row"));
    frame->setProperty("item_id", qstr(row.id));
    t.style_frame(frame, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
    auto* lines = new QVBoxLayout(frame);
    t.bind(frame, [&t, lines] {
      lines->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
      lines->setSpacing(t.px(SPACE_2));
    });

    auto* top = new QHBoxLayout();
    auto* title = new ElidingLabel(qstr(row.title), frame);
    title->setObjectName(QStringLiteral("row_title"));
    t.style_label(title, INK, font_body_bold());
    auto* status = new TextLabel(qstr(row.status.text), frame);
    status->setObjectName(QStringLiteral("row_status"));
    t.style_label(status, tone_color(row.status.tone), font_body_bold());
    // The stretch gives spare width to the title, so the status text stays at the right edge.
    top->addWidget(title, 1);
    top->addWidget(status);
    lines->addLayout(top);

    // Filled along the way but added to `lines` last, so wrapped error, retry and flag texts end
    // up above the buttons.
    auto* detail = new QHBoxLayout();
    // Copied because `row` belongs to the local view, while the button callbacks run after redraw
    // has returned.
    const std::string id = row.id;
    // Captures by reference, which holds only because it is called within this pass of the loop.
    // The action itself is moved into the connection, which lives on with the button.
    auto add_button = [&](const QString& text, int width, int height, const char* name, std::function<void()> action) {
      auto* b = new QPushButton(text, frame);
      b->setObjectName(QString::fromLatin1(name));
      t.style_button(b, small_button(width, height));
      connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
      detail->addWidget(b);
      return b;
    };

    // A finished row without a result gets neither a score nor "Grade again", but still gets the
    // history link or note.
    if (row.kind == RowKind::done) {
      if (row.has_result) {
        auto* score = new TextLabel(qstr(row.score), frame);
        score->setObjectName(QStringLiteral("row_score"));
        t.style_label(score, SLATE, font_label());
        detail->addWidget(score);
        auto* again = add_button(icons::with_label(icons::REFRESH, QStringLiteral("Grade again")), 110, 24,
                                 "row_grade_again", [this, id] { grade_again(id); });
        tooltip::attach(again, qstr(GRADE_AGAIN_TOOLTIP));
      }
      // Here the stretch comes before the link and pushes it right; in the other kinds it follows
      // the buttons and keeps them left.
      detail->addStretch(1);
      if (!row.history_id.empty()) {
        auto* link = new QPushButton(QStringLiteral("View in History →"), frame);
        link->setObjectName(QStringLiteral("row_view_history"));
        ButtonRecipe r{TRANSPARENT, TERTIARY_HOVER, PRIMARY_TEXT, 24, 140};
        r.font = font_label();
        t.style_button(link, r);
        const std::string entry = row.history_id;
        connect(link, &QPushButton::clicked, this, [this, entry] { open_in_history(entry); });
        detail->addWidget(link);
      } else {
        auto* note = new TextLabel(QStringLiteral("see History for full feedback"), frame);
        t.style_label(note, MUTED, font_label());
        detail->addWidget(note);
      }
    } else if (row.kind == RowKind::error) {
      auto* error = new TextLabel(qstr(row.error), frame);
      error->setObjectName(QStringLiteral("row_error"));
      error->setWordWrap(true);
      t.style_label(error, DANGER, font_label());
      // It wraps at the row's width: a narrower cap would make the row's
      // height be worked out for more width than the text gets, and cut it.
      error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      lines->addWidget(error);
      add_button(icons::with_label(icons::REFRESH, QStringLiteral("Grade again")), 110, 26, "row_grade_again",
                 [this, id] { grade_again(id); });
      add_button(QStringLiteral("Remove"), 70, 26, "row_remove", [this, id] { remove_item(id); });
      detail->addStretch(1);
    } else {
      // Every kind other than done and error lands here and can be cancelled.
      if (!row.retry_note.empty()) {
        auto* note = new TextLabel(qstr(row.retry_note), frame);
        note->setObjectName(QStringLiteral("row_retry"));
        note->setWordWrap(true);
        t.style_label(note, WARNING, font_label());
        note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lines->addWidget(note);
      }
      add_button(QStringLiteral("Cancel"), 70, 26, "row_cancel", [this, id] { cancel_item(id); });
      detail->addStretch(1);
    }
    if (!row.flags.empty()) {
      // What the teacher should check before trusting the score, as History shows it.
      auto* flags = new TextLabel(icons::with_label(icons::FLAG, qstr(row.flags)), frame);
      flags->setObjectName(QStringLiteral("row_flags"));
      flags->setTextFormat(Qt::PlainText);
      flags->setWordWrap(true);
      t.style_label(flags, WARNING, font_label());
      flags->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      lines->addWidget(flags);
    }
    lines->addLayout(detail);

    if (row.kind == RowKind::done && !row.history_id.empty()) {
      // The whole row opens the paper, except its buttons, which keep their own action.
      frame->setProperty(kHistoryProperty, qstr(row.history_id));
      // Qt delivers a mouse event to the innermost widget first, so the labels need the filter as
      // well as the frame. This has to run after all the row's widgets are made, or a later one
      // would miss it.
      QList<QWidget*> targets = frame->findChildren<QWidget*>();
      targets.push_front(frame);
      for (QWidget* w : targets) {
        if (qobject_cast<QPushButton*>(w)) continue;
        w->setCursor(Qt::PointingHandCursor);
        w->installEventFilter(this);
      }
    }
    body_layout_->addWidget(frame);
  }

  if (view.hidden > 0) {
    auto* more = new TextLabel(qstr(view.hidden_line), body_);
    more->setObjectName(QStringLiteral("queue_hidden"));
    more->setWordWrap(true);
    t.style_label(more, MUTED, font_label());
    body_layout_->addWidget(more);
  }
}

// Called on each redraw, so the warning goes away at the first redraw after the problem is gone.
void QueueList::show_save_problem(const std::optional<QueueSaveProblem>& problem) {
  if (!problem) {
    save_warning_->hide();
    return;
  }
  const QString text = qstr(queue_save_warning(*problem));
  save_warning_->setText(text);
  save_warning_->show();
}

bool QueueList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // Climbs from the clicked widget until one carries the history id. A click on the score
      // label finds nothing there, moves to its parent, the row frame, and opens that entry.
      // Reaching body_ without a match leaves the event to the default handling.
      for (QObject* o = watched; o != nullptr && o != body_; o = o->parent()) {
        const QVariant entry = o->property(kHistoryProperty);
        if (entry.isValid()) {
          open_in_history(to_std(entry.toString()));
          // Returning true ends the event here, so the clicked widget does not handle it as well.
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QueueList::grade_again(const std::string& item_id) {
  // A refusal means the paper is being graded at this moment; the row is unchanged, so there is
  // nothing to redraw.
  if (!context_.services.queue().regrade(item_id)) {
    prompts_->info(QStringLiteral("Already grading"),
                   QStringLiteral("That paper is being graded right now — wait for it to finish first."));
    return;
  }
  redraw();
}

void QueueList::remove_item(const std::string& item_id) {
  context_.services.queue().remove(item_id);
  // Redraws directly rather than counting on the listener. If both run, the list is just built
  // twice with the same result.
  redraw();
}

void QueueList::cancel_item(const std::string& item_id) {
  context_.services.queue().cancel(item_id);
  redraw();
}

void QueueList::open_in_history(const std::string& entry_id) {
  // The callback for opening one entry is optional. Without it the History page is shown, with no
  // particular entry asked for.
  if (context_.navigation.open_history_entry) {
    context_.navigation.open_history_entry(entry_id);
  } else {
    context_.navigation.show("history");
  }
}

void QueueList::cancel_queue() {
  GradeQueueManager& queue = context_.services.queue();
  // Taken once, before the question, so the question, the cancels and the caption share one count.
  // With 3 unfinished papers, all of them speak of the same 3, even if one finishes while the box
  // is open.
  const std::vector<std::string> ids = unfinished_item_ids(queue.get_items());
  if (ids.empty()) {
    prompts_->info(QStringLiteral("Nothing to cancel"),
                   QStringLiteral("There's nothing waiting or being graded right now."));
    return;
  }
  // Anything but Yes leaves both the queue and the uploads untouched.
  if (prompts_->ask(QStringLiteral("Cancel the queue"), qstr(cancel_queue_question(ids.size())), false) !=
      QMessageBox::Yes) {
    return;
  }
  // Stop the upload readers first: cancelling frees their slots, and a reader
  // that saw a free slot before the abort would queue one more paper.
  context_.services.uploads().abort(uploads_);
  for (const std::string& id : ids) queue.cancel(id);
  set_caption_(qstr(cancelled_caption(ids.size())));
  redraw();
}

void QueueList::clear_completed() {
  context_.services.queue().clear_completed();
  redraw();
}

}  // namespace penrova::ui
