// The "Team Sync (Dropbox)" card: the sign-in with a pasted code, the shared
// folder, the sync by hand and the automatic one. Every network step runs on
// the job runner; the card only starts it and shows what came back.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "penrova/foundation/text.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/settings/settings_page.h"
#include "penrova/jobs/job_runner.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

using namespace theme;

namespace {

// This also sets the pace for syncs, because sync_poller_ watches both the sign-in job and the
// sync job.
constexpr int SIGN_IN_POLL_MS = 200;
constexpr int SEARCH_POLL_MS = 300;
// Narrower than the general caption measure, and also unscaled.
constexpr int STATUS_WRAP = 440;

// Used when the button is built and again when sync_ended() restores it, so both show the same
// icon and wording.
QString sync_now_label() { return icons::with_label(icons::REFRESH, QStringLiteral("Sync now")); }

}  // namespace

void SettingsPage::build_sync_card() {
  ThemeManager& t = theme();
  // Both pollers are made before any button is connected. submit_code(), run_sync() and
  // find_folders() do nothing while their poller is null, so they depend on this method having
  // run.
  sync_poller_ = new JobPoller(this, SIGN_IN_POLL_MS);
  search_poller_ = new JobPoller(this, SEARCH_POLL_MS);
  // Kept as a replaceable callable, not a direct call, so the browser step can be swapped or left
  // out. start_sign_in() skips it when it is empty.
  open_address_ = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };

  Card* card = add_card(QStringLiteral("sync_card"));
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  add_heading(column, card, QStringLiteral("Team Sync (Dropbox)"), settings::SYNC_CAPTION);

  column->addWidget(make_label(card, QStringLiteral("Dropbox App Key (one-time setup \u2014 see README)")));
  dropbox_key_entry_ = make_entry(card, QStringLiteral("dropbox_key_entry"), QStringLiteral("Dropbox App Key"), 420,
                                  qstr(settings::APP_KEY_PLACEHOLDER));
  column->addWidget(dropbox_key_entry_);

  auto* sign_in = new QPushButton(QStringLiteral("Sign in with Dropbox"), card);
  sign_in->setObjectName(QStringLiteral("sign_in_button"));
  sign_in->setAccessibleName(sign_in->text());
  t.style_button(sign_in, sized(btn_secondary(), 190));
  connect(sign_in, &QPushButton::clicked, this, &SettingsPage::start_sign_in);
  auto* sign_out_button = new QPushButton(QStringLiteral("Sign out"), card);
  sign_out_button->setObjectName(QStringLiteral("sign_out_button"));
  sign_out_button->setAccessibleName(sign_out_button->text());
  t.style_button(sign_out_button, sized(btn_tertiary(CONTROL_MD), 100));
  connect(sign_out_button, &QPushButton::clicked, this, &SettingsPage::sign_out);
  auto* sign_in_row = new QHBoxLayout();
  sign_in_row->addWidget(sign_in);
  sign_in_row->addWidget(sign_out_button);
  sign_in_row->addStretch(1);
  column->addLayout(sign_in_row);

  // The field and its button share one widget so that a single hide() or show() covers both.
  // start_sign_in() shows the row; a finished sign-in or a sign-out hides it.
  code_row_ = new QWidget(card);
  code_row_->setObjectName(QStringLiteral("code_row"));
  auto* code_layout = new QHBoxLayout(code_row_);
  code_layout->setContentsMargins(0, 0, 0, 0);
  code_entry_ = make_entry(code_row_, QStringLiteral("code_entry"), QStringLiteral("Dropbox code"), 280,
                           QStringLiteral("Paste the code Dropbox showed you"));
  submit_code_button_ = new QPushButton(QStringLiteral("Submit code"), code_row_);
  submit_code_button_->setObjectName(QStringLiteral("submit_code_button"));
  submit_code_button_->setAccessibleName(QStringLiteral("Submit code"));
  t.style_button(submit_code_button_, sized(btn_secondary(), 110));
  connect(submit_code_button_, &QPushButton::clicked, this, &SettingsPage::submit_code);
  code_layout->addWidget(code_entry_);
  code_layout->addWidget(submit_code_button_);
  code_layout->addStretch(1);
  code_row_->hide();
  column->addWidget(code_row_);

  // The empty name gives the text for nobody signed in, a starting value until load_sync_card()
  // asks for the real account.
  sign_in_status_ = make_caption(card, qstr(settings::sign_in_status("")), SLATE);
  sign_in_status_->setObjectName(QStringLiteral("sign_in_status"));
  // make_caption() has already bound the maximum width of this label to its wider measure. This
  // binding sets the same property and must run after that one for 440 to win over 620.
  t.bind(sign_in_status_, [&t, this] { sign_in_status_->setMaximumWidth(t.px(STATUS_WRAP)); });
  column->addWidget(sign_in_status_);

  find_folders_button_ = new QPushButton(icons::with_label(icons::SEARCH, QStringLiteral("Find shared folders")), card);
  find_folders_button_->setObjectName(QStringLiteral("find_folders_button"));
  find_folders_button_->setAccessibleName(QStringLiteral("Find shared folders"));
  t.style_button(find_folders_button_, sized(btn_secondary(), 170));
  connect(find_folders_button_, &QPushButton::clicked, this, &SettingsPage::find_folders);
  folder_menu_ = new QComboBox(card);
  folder_menu_->setObjectName(QStringLiteral("folder_menu"));
  folder_menu_->setAccessibleName(QStringLiteral("Shared folder"));
  // A notice, not a folder. pick_folder() looks the text up among the found folders, does not find
  // it and leaves the choice alone.
  folder_menu_->addItem(QStringLiteral("(none found yet)"));
  t.style_menu(folder_menu_);
  t.bind(folder_menu_, [&t, this] { folder_menu_->setFixedWidth(t.px(240)); });
  // activated() fires even when the user chooses the item already showing. That matters when a
  // search finds a single folder: it is shown at once, so a signal for changed items would not let
  // it be picked.
  connect(folder_menu_, &QComboBox::activated, this, &SettingsPage::pick_folder);
  auto* folder_row = new QHBoxLayout();
  folder_row->addWidget(find_folders_button_);
  folder_row->addWidget(folder_menu_);
  folder_row->addStretch(1);
  column->addLayout(folder_row);

  folder_line_ = make_caption(card, qstr(settings::folder_line("")), SLATE);
  folder_line_->setObjectName(QStringLiteral("folder_line"));
  column->addWidget(folder_line_);

  auto_sync_box_ = new QCheckBox(QStringLiteral("Sync automatically every"), card);
  auto_sync_box_->setObjectName(QStringLiteral("auto_sync_box"));
  auto_sync_box_->setAccessibleName(auto_sync_box_->text());
  t.style_checkbox(auto_sync_box_);
  interval_entry_ =
      make_entry(card, QStringLiteral("interval_entry"), QStringLiteral("Minutes between syncs"), 50, QString());
  // A starting value only; load_sync_card() writes the stored interval over it.
  interval_entry_->setText(QStringLiteral("15"));
  auto* auto_row = new QHBoxLayout();
  auto_row->addWidget(auto_sync_box_);
  auto_row->addWidget(interval_entry_);
  auto_row->addWidget(make_label(card, QStringLiteral("minutes")));
  auto_row->addStretch(1);
  column->addLayout(auto_row);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(make_save_button(card, false));
  sync_button_ = new QPushButton(sync_now_label(), card);
  sync_button_->setObjectName(QStringLiteral("sync_now_button"));
  sync_button_->setAccessibleName(QStringLiteral("Sync now"));
  t.style_button(sync_button_, btn_tertiary(CONTROL_MD));
  // False marks a sync asked for by hand, which saves the form first and reports problems in
  // dialogs.
  connect(sync_button_, &QPushButton::clicked, this, [this] { run_sync(false); });
  buttons->addWidget(sync_button_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  sync_status_ = make_caption(card, qstr(settings::last_synced_line("")), SLATE);
  sync_status_->setObjectName(QStringLiteral("sync_status"));
  t.bind(sync_status_, [&t, this] { sync_status_->setMaximumWidth(t.px(STATUS_WRAP)); });
  column->addWidget(sync_status_);
  sync_errors_ = make_caption(card, QString(), DANGER);
  sync_errors_->setObjectName(QStringLiteral("sync_errors"));
  // Hidden, not just empty, so that it takes no space in the column until sync_ended() has errors
  // to list.
  sync_errors_->hide();
  column->addWidget(sync_errors_);

  // Once a minute for the life of the window, whichever page shows; the
  // first look waits for the event loop, so it never holds up the window.
  auto_sync_timer_ = new QTimer(this);
  auto_sync_timer_->setInterval(settings::AUTO_SYNC_CHECK_MS);
  // The timer only asks the question; auto_sync_due() decides from the stored settings and the
  // current time. A changed interval therefore counts from the next tick, with no need to restart
  // the timer.
  connect(auto_sync_timer_, &QTimer::timeout, this, &SettingsPage::check_auto_sync);
  auto_sync_timer_->start();
  QTimer::singleShot(0, this, &SettingsPage::check_auto_sync);
}

// Fills the card from the stored settings, so anything typed but not saved is replaced. It works
// from one snapshot, which keeps the values consistent with each other even if the settings change
// meanwhile.
void SettingsPage::load_sync_card() {
  const AppConfig config = services().config().snapshot();
  dropbox_key_entry_->setText(qstr(config.dropbox_app_key()));
  // A folder chosen but not saved is forgotten here, so the line below shows the stored folder and
  // typed_sync_form() reports no new choice.
  picked_folder_.reset();
  refresh_sign_in_status();
  folder_line_->setText(qstr(settings::folder_line(config.dropbox_folder_name())));
  auto_sync_box_->setChecked(config.dropbox_auto_sync());
  interval_entry_->setText(qstr(settings::interval_entry_text(config)));
  // While a sync runs, this line belongs to its progress, and sync_ended() writes the final text.
  // Otherwise the stored time is joined with the result line kept from the last attempt.
  if (!sync_running_)
    sync_status_->setText(qstr(settings::sync_status_text(config.dropbox_last_sync(), sync_second_line_)));
}

// Returns the fields as typed, with the minutes still as text, so any checking of the number is
// left to whoever takes the form. The folder is empty unless one was picked since the card was
// last loaded.
settings::SyncCardForm SettingsPage::typed_sync_form() const {
  return {to_std(dropbox_key_entry_->text()), picked_folder_, auto_sync_box_->isChecked(),
          to_std(interval_entry_->text())};
}

// ---- sign-in ----

void SettingsPage::refresh_sign_in_status() {
  // Asks the client anew on each call and keeps no copy of the name, so it has to be called after
  // a sign-in or sign-out for the line to change.
  sign_in_status_->setText(qstr(settings::sign_in_status(sync::DropboxClient().signed_in_account_name())));
}

void SettingsPage::start_sign_in() {
  // Saving first puts the typed App Key into the settings, from which it is read back below. If
  // the save does not succeed, the sign-in stops before anything is opened.
  if (!save(true)) return;
  const PagePrompts prompts = context().prompts_for(this);
  const std::string key = services().config().read([](const AppConfig& c) { return c.dropbox_app_key(); });
  // A key made only of spaces counts as missing.
  if (text::trim(key).empty()) {
    prompts.warning(QStringLiteral("No App Key"),
                    QStringLiteral("Add a Dropbox App Key above first \u2014 see the README's \"Team sync "
                                   "(Dropbox)\" section."));
    return;
  }
  sync::SignInStart start;
  try {
    start = sync::DropboxClient().start_sign_in(key);
  } catch (const sync::SyncError& e) {
    prompts.error(QStringLiteral("Couldn't start sign-in"), qstr(e.what()));
    return;
  }
  // submit_code() needs the verifier from the same start as the pasted code. Another click on the
  // sign-in button replaces it, so a code from an earlier browser page no longer goes with it.
  pending_verifier_ = start.verifier;
  if (open_address_) open_address_(qstr(start.address));
  // Emptied before the row appears, so a code left from an earlier try is not sent by mistake.
  code_entry_->clear();
  code_row_->show();
  sign_in_status_->setText(qstr(settings::BROWSER_OPENED));
}

void SettingsPage::submit_code() {
  // The flag blocks a second submission while the first is running, since only one exchange may
  // use the code and verifier at a time.
  if (signing_in_ || !sync_poller_) return;
  const PagePrompts prompts = context().prompts_for(this);
  const std::string key = services().config().read([](const AppConfig& c) { return c.dropbox_app_key(); });
  const std::string code = text::trim(to_std(code_entry_->text()));
  if (code.empty()) {
    prompts.warning(QStringLiteral("No code"), QStringLiteral("Paste the code Dropbox showed you first."));
    return;
  }
  // Reached when a code is pasted with no sign-in under way, for example after signing out, which
  // clears the verifier.
  if (!pending_verifier_) {
    prompts.warning(QStringLiteral("Sign-in not started"), QStringLiteral("Click \"Sign in with Dropbox\" first."));
    return;
  }
  signing_in_ = true;
  submit_code_button_->setEnabled(false);
  submit_code_button_->setText(QStringLiteral("Signing in\u2026"));
  // The job gets its own copies of all it needs and no pointer to the page. It runs apart from the
  // interface, where touching widgets or members would not be safe.
  const std::string verifier = *pending_verifier_;
  const sync::Endpoints endpoints = sync::configured_endpoints();
  auto job = services().jobs().submit([endpoints, key, verifier, code](JobContext&) {
    return sync::DropboxClient(endpoints).finish_sign_in(key, verifier, code);
  });
  sync_poller_->watch<std::string>(job, [this](Outcome<std::string> outcome) {
    // The flag and button are restored before the outcome is looked at, so a failed sign-in leaves
    // the form ready for another try.
    signing_in_ = false;
    submit_code_button_->setEnabled(true);
    submit_code_button_->setText(QStringLiteral("Submit code"));
    if (!outcome.ok()) {
      const std::string message = settings::background_failure(outcome.failure());
      // Avoids doubling the prefix: "Sign-in failed: expired" stays as it is, while "timed out"
      // becomes "Sign-in failed: timed out". The code row and verifier are kept on this path.
      sign_in_status_->setText(
          qstr(text::starts_with(message, "Sign-in failed: ") ? message : "Sign-in failed: " + message));
      return;
    }
    code_row_->hide();
    // A verifier serves one sign-in, so it is dropped once used, and the next code needs a new
    // start.
    pending_verifier_.reset();
    refresh_sign_in_status();
  });
}

// Besides signing out, this abandons a sign-in that was started but not finished, by hiding the
// code row and forgetting its verifier.
void SettingsPage::sign_out() {
  sync::DropboxClient().sign_out();
  code_row_->hide();
  pending_verifier_.reset();
  refresh_sign_in_status();
}

// ---- shared folder ----

void SettingsPage::show_menu_value(const QString& only) {
  // Replaces the whole menu with a single line, used for notices such as "(search failed)". The
  // map of found folders is left alone, as a notice does not match a folder name in it.
  folder_menu_->clear();
  folder_menu_->addItem(only);
}

void SettingsPage::find_folders() {
  // The order matters: save() comes last, so a click during a running search does not save the
  // form again.
  if (searching_ || !search_poller_ || !save(true)) return;
  const std::string key = services().config().read([](const AppConfig& c) { return c.dropbox_app_key(); });
  if (text::trim(key).empty()) {
    context().prompts_for(this).warning(QStringLiteral("No App Key"),
                                        QStringLiteral("Add a Dropbox App Key above first."));
    return;
  }
  searching_ = true;
  find_folders_button_->setEnabled(false);
  show_menu_value(QStringLiteral("Searching\u2026"));
  const sync::Endpoints endpoints = sync::configured_endpoints();
  // Getting the access token and listing the folders both happen inside the job, so neither holds
  // up the window, and a failure in either reaches the same outcome.
  auto job = services().jobs().submit([endpoints, key](JobContext&) {
    const sync::DropboxClient client(endpoints);
    return client.list_shared_folders(client.access_token(key));
  });
  search_poller_->watch<std::vector<sync::SharedFolder>>(job, [this](Outcome<std::vector<sync::SharedFolder>> outcome) {
    searching_ = false;
    find_folders_button_->setEnabled(true);
    const PagePrompts prompts = context().prompts_for(this);
    if (!outcome.ok()) {
      show_menu_value(QStringLiteral("(search failed)"));
      prompts.error(QStringLiteral("Couldn't search Dropbox"), qstr(settings::background_failure(outcome.failure())));
      return;
    }
    // An empty list is a successful search, so it gets an information message and not the error
    // shown for a failure.
    if (outcome.value().empty()) {
      show_menu_value(QStringLiteral("(none found)"));
      prompts.info(QStringLiteral("No shared folders found"), qstr(settings::NO_SHARED_FOLDERS));
      return;
    }
    // Old results are cleared only once new ones have arrived, and before the loop, which uses the
    // map to tell whether a name is already listed.
    found_folders_.clear();
    folder_menu_->clear();
    for (const sync::SharedFolder& folder : outcome.value()) {
      // The menu identifies a folder by name alone, so a name is listed once. If the results are
      // "Math", "Art", "Math", the menu shows two items, and "Math" leads to the later of its two
      // folders.
      if (!found_folders_.count(folder.name)) folder_menu_->addItem(qstr(folder.name));
      found_folders_[folder.name] = folder;
    }
    // Showing the first name picks nothing: only the teacher's choice does.
    folder_menu_->setCurrentIndex(0);
  });
}

void SettingsPage::pick_folder(int index) {
  const auto found = found_folders_.find(to_std(folder_menu_->itemText(index)));
  if (found == found_folders_.end()) return;
  // The choice is held here and shown at once, but it is not yet in the settings.
  // typed_sync_form() carries it when the form is collected.
  picked_folder_ = found->second;
  folder_line_->setText(qstr(settings::folder_line(found->second.name)));
}

// ---- syncing ----

void SettingsPage::check_auto_sync() {
  const bool due =
      services().config().read([this](const AppConfig& c) { return settings::auto_sync_due(c, services().now()); });
  if (!due || sync_running_ || auto_sync_in_flight_) return;
  // Set before the call because run_sync() may clear it again at once when no sync target is set
  // up. Otherwise it stays until sync_ended(). The poller already exists, since build_sync_card()
  // makes it before starting the timer.
  auto_sync_in_flight_ = true;
  run_sync(true);
}

void SettingsPage::run_sync(bool silent) {
  if (sync_running_ || !sync_poller_) return;
  const PagePrompts prompts = context().prompts_for(this);
  // An automatic sync works from the stored settings and does not save the form, so a timer tick
  // cannot store half-typed fields.
  if (!silent && !save(true)) return;
  const std::optional<settings::SyncTarget> target =
      services().config().read([](const AppConfig& c) { return settings::sync_target(c); });
  if (!target) {
    // No job starts on this path, so sync_ended() will not run to clear the flag. Left set, it
    // would make check_auto_sync() turn down each later automatic sync.
    auto_sync_in_flight_ = false;
    if (!silent)
      prompts.warning(QStringLiteral("Not set up yet"),
                      QStringLiteral("Sign in and pick a shared folder above first."));
    return;
  }
  // One sync at a time, whoever started it: the button waits for either kind.
  sync_running_ = true;
  sync_button_->setEnabled(false);
  sync_button_->setText(QStringLiteral("Syncing\u2026"));
  const sync::Endpoints endpoints = sync::configured_endpoints();
  // The target is copied out of the optional into the job, because the local variable is gone when
  // this method returns, while the job may still be waiting.
  auto job = services().jobs().submit([endpoints, target = *target](JobContext& job_context) {
    sync::SyncOptions options;
    // Holding job_context by reference is fine here: the options live only inside the job's own
    // call, and so does the sync that uses them.
    options.progress = [&job_context](std::size_t done, std::size_t total, const std::string& message) {
      job_context.report(done, total, message);
    };
    options.checkpoint = [&job_context] { job_context.check_cancelled(); };
    return settings::attempt_sync(sync::DropboxClient(endpoints), target, options);
  });
  sync_poller_->watch<settings::SyncAttempt>(
      job,
      [this, silent](Outcome<settings::SyncAttempt> outcome) {
        // Failure can arrive in two ways, as a job that failed or as an attempt that ended without
        // a summary. Both become one SyncAttempt, so sync_ended() has a single case to handle. The
        // attempt starts without a summary, which is what marks it as failed.
        settings::SyncAttempt attempt;
        if (outcome.ok())
          attempt = std::move(outcome.value());
        else
          attempt.failure = settings::background_failure(outcome.failure());
        sync_ended(attempt, silent);
      },
      [this, silent](const JobProgress& progress) {
        // An automatic sync shows no progress in the status line; its result still appears there
        // at the end. For a sync by hand, a known total gives a count such as 3 of 12.
        if (silent) return;
        if (progress.total > 0)
          sync_status_->setText(qstr(sync::progress_caption(progress.done, progress.total)));
        else if (!progress.text.empty())
          sync_status_->setText(qstr(progress.text));  // waiting for a backup to end
      });
}

// Ends each watched sync, by hand or automatic. The flags and button are reset before any message
// is shown, so the card is already usable while a dialog is open.
void SettingsPage::sync_ended(const settings::SyncAttempt& attempt, bool silent) {
  sync_running_ = false;
  auto_sync_in_flight_ = false;
  sync_button_->setEnabled(true);
  sync_button_->setText(sync_now_label());
  const PagePrompts prompts = context().prompts_for(this);
  // Only a missing summary counts as failure. A sync that finished with some errors has one, and
  // takes the path below, where its time is recorded.
  if (!attempt.summary) {
    sync_second_line_ = "Last attempt failed: " + attempt.failure;
    // The stored time is left as it was, so the line still tells when the last sync finished, with
    // the failure beneath it. The second line is a member so that load_sync_card() can show it
    // again.
    const std::string last = services().config().read([](const AppConfig& c) { return c.dropbox_last_sync(); });
    sync_status_->setText(qstr(settings::sync_status_text(last, sync_second_line_)));
    // Any errors listed belong to an earlier sync and would be misleading beside the new failure.
    sync_errors_->hide();
    if (attempt.sign_in_again)
      sign_in_status_->setText(
          QStringLiteral("Dropbox no longer accepts this sign-in \u2014 click \"Sign in with Dropbox\" to sign in "
                         "again."));
    if (!silent) prompts.error(QStringLiteral("Sync failed"), qstr(attempt.failure));
    return;
  }
  const sync::SyncSummary& summary = *attempt.summary;
  // Taken from the same clock that check_auto_sync() uses, so the stored time can be compared with
  // it when the next sync falls due.
  const std::string stamp = clock::iso_local(services().now());
  // The settings in memory change first and the file after, so even if writing fails, the next due
  // check already sees this sync.
  services().config().update([&](AppConfig& c) { c.set_dropbox_last_sync(stamp); });
  try {
    services().save_config();
  } catch (const std::exception&) {
    // The sync itself is done; the stamp is written with the next save.
  }
  sync_second_line_ = sync::summary_line(summary);
  sync_status_->setText(qstr(settings::sync_status_text(stamp, sync_second_line_)));
  sync_errors_->setText(qstr(settings::listed_errors(summary.errors)));
  // Run after every finished sync, so one without errors also hides the list left by the one
  // before.
  sync_errors_->setVisible(!summary.errors.empty());
  if (!silent && !summary.errors.empty()) {
    // The smaller of the two counts keeps the end within the list: with 2 errors and a higher
    // limit both are copied, and with more errors than the limit only the first ones reach the
    // dialog.
    const std::vector<std::string> first(
        summary.errors.begin(),
        summary.errors.begin() + static_cast<long>(std::min(summary.errors.size(), settings::SHOWN_SYNC_ERRORS)));
    prompts.warning(QStringLiteral("Sync finished with some errors"), qstr(text::join(first, "\n")));
  }
}

}  // namespace penrova::ui
