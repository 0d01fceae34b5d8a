/*
 * Holds the rules of the team-sync card apart from its widgets. Saving goes through
 * apply_sync_form into the configuration; auto_sync_due later reads the same members back to
 * decide whether a sync is due, and sync_target supplies the pair that attempt_sync needs. The
 * remaining functions turn results and stored values into the card's lines. The functions share no
 * state beyond the AppConfig passed in.
 */
#include "penrova/settings/sync_card.h"

#include <cmath>
#include <ctime>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova::settings {

namespace {

constexpr double DEFAULT_INTERVAL_MINUTES = 15.0;

/// A local YYYY-MM-DDTHH:MM:SS; nullopt when it is not one.
std::optional<clock::TimePoint> read_local_stamp(const std::string& stamp) {
  std::tm tm{};
  char tail = 0;
  // The trailing %c catches leftover text: a clean stamp fills exactly six fields, while
  // "2024-03-05T10:20:30Z" fills seven and is refused.
  if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &tail) != 6 ||
      !clock::is_calendar_date(tm.tm_year, tm.tm_mon, tm.tm_mday))
    return std::nullopt;
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The
  // calendar check above needs the plain values, so it has to come first.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // -1 lets mktime work out daylight saving for that date; a fixed 0 would shift summer stamps by
  // an hour.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

void apply_sync_form(AppConfig& config, const SyncCardForm& form) {
  config.set_dropbox_app_key(text::trim(form.app_key));
  // Without a pick during this visit the stored folder stays as it was.
  if (form.picked) config.set_dropbox_folder(form.picked->path, form.picked->name);
  config.set_dropbox_auto_sync(form.auto_sync);
  const std::string typed = text::trim(form.interval);
  const Json as_number = json_is_numeric(Json(typed)) ? Json(json_to_double(Json(typed))) : Json();
  double minutes = as_number.is_number() ? as_number.get<double>() : DEFAULT_INTERVAL_MINUTES;
  if (!std::isfinite(minutes)) minutes = DEFAULT_INTERVAL_MINUTES;
  // Text that is no number has become 15 by now, so the floor only touches small entries: "0.2" is
  // stored as 1.0.
  config.set_dropbox_sync_interval_minutes(std::max(minutes, 1.0));
}

std::string interval_entry_text(const AppConfig& config) {
  const Json& stored = config.dropbox_sync_interval_minutes();
  if (stored.is_number()) return format_json_number(stored);
  if (stored.is_string()) return stored.get<std::string>();
  return "15";
}

std::string sign_in_status(const std::string& account) {
  return account.empty() ? "Not signed in." : "Signed in as " + account + ".";
}

std::string folder_line(const std::string& folder_name) {
  return folder_name.empty() ? "No shared folder selected yet." : "Currently syncing with: \"" + folder_name + "\"";
}

std::string last_synced_line(const std::string& last_sync) {
  return "Last synced: " + (last_sync.empty() ? std::string("never") : last_sync);
}

std::optional<SyncTarget> sync_target(const AppConfig& config) {
  SyncTarget target{text::trim(config.dropbox_app_key()), text::trim(config.dropbox_folder_path())};
  if (target.app_key.empty() || target.folder_path.empty()) return std::nullopt;
  return target;
}

bool auto_sync_due(const AppConfig& config, clock::TimePoint now) {
  if (!config.dropbox_auto_sync() || !sync_target(config)) return false;
  // An unreadable interval becomes 0.0 here and so 15 below. The negated test also catches NaN,
  // which a plain "minutes <= 0" would let through.
  double minutes = json_to_double(config.dropbox_sync_interval_minutes(), 0.0);
  if (!(minutes > 0) || !std::isfinite(minutes)) minutes = DEFAULT_INTERVAL_MINUTES;
  const std::optional<clock::TimePoint> last = read_local_stamp(config.dropbox_last_sync());
  if (!last) return true;
  // Minutes become seconds for the comparison: an interval of 20 is due once 1200 seconds have
  // passed.
  return std::chrono::duration<double>(now - *last).count() >= minutes * 60.0;
}

SyncAttempt attempt_sync(const sync::DropboxClient& client, const SyncTarget& target,
                         const sync::SyncOptions& options) {
  // The summary is filled only when sync_now returns, so an empty one marks a failure.
  SyncAttempt attempt;
  try {
    attempt.summary = sync::sync_now(client, target.app_key, target.folder_path, options);
  } catch (const sync::SyncError& e) {
    attempt.failure = e.what();
    attempt.sign_in_again = e.cause() == sync::SyncError::Cause::signed_out;
  } catch (const FileError& e) {
    attempt.failure = e.what();
  } catch (const Failure& e) {
    // This handler must stay ahead of the std::exception one, and the rethrow keeps a cancellation
    // from being reported as an unexpected error.
    if (e.kind() == FailureKind::cancelled) throw;
    attempt.failure = std::string("Unexpected error: ") + e.what();
  } catch (const std::exception& e) {
    attempt.failure = std::string("Unexpected error: ") + e.what();
  }
  return attempt;
}

std::string background_failure(const JobFailure& failure) {
  if (failure.kind == FailureKind::service || failure.kind == FailureKind::file ||
      failure.kind == FailureKind::cancelled)
    return failure.message;
  return "Unexpected error: " + failure.message;
}

std::string sync_status_text(const std::string& last_sync, const std::string& second_line) {
  std::string text = last_synced_line(last_sync);
  if (!second_line.empty()) text += "\n" + second_line;
  return text;
}

std::string listed_errors(const std::vector<std::string>& errors) {
  std::string out;
  for (std::size_t i = 0; i < errors.size() && i < SHOWN_SYNC_ERRORS; ++i) {
    if (!out.empty()) out += '\n';
    out += errors[i];
  }
  // With 13 errors the loop has written ten lines and this adds "and 3 more"; with exactly ten
  // nothing is added.
  if (errors.size() > SHOWN_SYNC_ERRORS)
    out += "\n\u2026and " + std::to_string(errors.size() - SHOWN_SYNC_ERRORS) + " more";
  return out;
}

}  // namespace penrova::settings
