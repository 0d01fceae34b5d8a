/*
 * Talks to Dropbox for the team sync: signs in with PKCE, keeps the refresh token in a file, and
 * lists, uploads and downloads. Sign-in takes two calls, and the verifier from start_sign_in must
 * reach finish_sign_in together with the pasted code. After that access_token trades the stored
 * refresh token for an access token, which the caller passes to the other calls. Every request
 * goes through post, which raises SyncError when no reply arrives; HTTP statuses are left to the
 * calling method. The signed-in state lives in the token file, not in the client object.
 */
#include "penrova/sync/dropbox_client.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "penrova/build_settings.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace penrova::sync {

namespace fs = std::filesystem;

namespace {

constexpr const char* NO_APP_KEY_SIGN_IN =
    "No Dropbox App Key set. Add one in Settings first \u2014 see the README's \"Team sync (Dropbox)\" section for "
    "how to get one (a one-time setup step).";
constexpr const char* NO_APP_KEY = "No Dropbox App Key set. Add one in Settings first.";
constexpr const char* NOT_SIGNED_IN = "Not signed in. Click \"Sign in with Dropbox\" in Settings first.";
constexpr const char* HIDDEN = "[hidden]";

// A variable that is set but empty counts as unset, so it cannot blank out a built-in address.
std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

// Callers append paths that begin with '/', so a base ending in one would give "//".
std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

/// The text with every secret replaced, so no token reaches a message.
std::string hide(std::string message, const std::vector<std::string>& secrets) {
  // Very short secrets are passed over: replacing a one-letter text would chop up ordinary words
  // in the message.
  for (const std::string& secret : secrets)
    if (secret.size() >= 4) message = text::replace_all(std::move(message), secret, HIDDEN);
  return message;
}

// Leaves the judgement to the caller: reply_json turns nullopt into an error, while error_text
// falls back to the raw body.
std::optional<Json> parsed(const std::string& body) {
  try {
    return parse_json(body);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

/// The service's words for a refused request.
std::string error_text(const http::Result& reply) {
  const std::optional<Json> json = parsed(reply.body);
  if (!json) return text::left(reply.body, 300);
  const std::string summary = json_text_member(*json, "error_summary");
  if (!summary.empty()) return summary;
  // Sign-in errors follow OAuth and carry "error" and "error_description" in place of
  // "error_summary", so the whole object is shown.
  return to_json_text_compact(*json);
}

bool is_not_found(const http::Result& reply) {
  // Dropbox uses 409 for errors specific to an endpoint. The summary is a path of tags such as
  // "path/not_found/..", hence the search within the text below and no test for equality.
  if (reply.status != 409) return false;
  const std::optional<Json> json = parsed(reply.body);
  return json && json_text_member(*json, "error_summary").find("not_found") != std::string::npos;
}

// Does nothing below 400. Otherwise the message reads like "Dropbox request failed (listing
// /Team): ...", and the finished text goes through hide because the reply's own words are part of
// it.
void check_status(const http::Result& reply, const std::string& context, const std::vector<std::string>& secrets) {
  if (reply.status < 400) return;
  std::string message = "Dropbox request failed";
  if (!context.empty()) message += " (" + context + ")";
  throw SyncError(hide(message + ": " + error_text(reply), secrets));
}

/// A 2xx reply's JSON; a reply that is not JSON ends the sync.
Json reply_json(const http::Result& reply, const std::string& context) {
  std::optional<Json> json = parsed(reply.body);
  // A bare list or text is refused too, since callers look up members by name.
  if (!json || !json->is_object())
    throw SyncError("Dropbox sent a reply Penrova couldn't read (" + context + ").", SyncError::Cause::bad_reply);
  return std::move(*json);
}

// Builds request bodies and also the query of the sign-in address. Names and values are encoded
// one by one, so a '&' or '=' inside a value cannot split the field.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += http::url_encode(name) + "=" + http::url_encode(value);
  }
  return out;
}

bool blank(const std::string& s) { return text::trim(s).empty(); }

/// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Counts years from March, which puts the leap day at the very end: January and February belong
  // to the year before.
  y -= m <= 2;
  // Eras are 400 years of 146097 days. Division rounds toward zero, so 399 is taken off negative
  // years to round down.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. With March as month 0, (153 * month + 2) / 5 gives the days before a
  // month: 0 for March, 31 for April, 306 for January.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4, its
  // year 369 and the day of the era 135080: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

/// Reads `count` digits at `pos`; -1 when they are not all there.
int digits(std::string_view s, std::size_t pos, std::size_t count) {
  // The range is checked first, so callers may ask for positions past the end of a short text and
  // simply get -1.
  if (pos + count > s.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

}  // namespace

// The two service addresses get paths appended and lose trailing slashes; the authorize address
// only gets "?" and a query, so it stays as given.
Endpoints configured_endpoints() {
  return {env_or("PENROVA_DROPBOX_AUTHORIZE_URL", build::DROPBOX_AUTHORIZE_URL),
          without_trailing_slash(env_or("PENROVA_DROPBOX_API_URL", build::DROPBOX_API_URL)),
          without_trailing_slash(env_or("PENROVA_DROPBOX_CONTENT_URL", build::DROPBOX_CONTENT_URL))};
}

// ---- PKCE ----

std::string base64url(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact unpadded length: 32 bytes give (128 + 2) / 3 = 43 characters, 40 bytes give 54.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter: where char is signed, a byte above 127 would be negative and spill its
    // sign bits over the other bytes.
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += ALPHABET[(n >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two characters, two bytes give three, and no '=' is added because PKCE
  // wants none. The single byte 0xFF becomes "_w".
  if (rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    if (rest == 2) out += ALPHABET[(n >> 6) & 63];
  }
  return out;
}

// Hashes the verifier's characters, not the random bytes behind them: Dropbox repeats this on the
// text finish_sign_in sends and compares.
std::string pkce_challenge(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

PkcePair make_pkce_pair() {
  // 40 bytes become a verifier of 54 characters, within the 43 to 128 that PKCE permits.
  std::array<unsigned char, 40> random{};
  // Only 1 means success. Going on after a failure could use the zeros the array started with,
  // giving a verifier anyone can predict.
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
    throw SyncError("Couldn't start sign-in: the system's secure random source failed.");
  PkcePair pair;
  pair.verifier = base64url(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
  pair.challenge = pkce_challenge(pair.verifier);
  return pair;
}

// ---- times and texts ----

double read_remote_time(std::string_view text) {
  // YYYY-MM-DD[T ]HH:MM[:SS[.fff]][Z|±HH:MM]
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  // 0 is the answer for unreadable text. The order of the tests matters: a valid day proves there
  // are at least 10 characters, so text[4] and text[7] can be read.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || text[4] != '-' || text[7] != '-') return 0;
  double seconds = static_cast<double>(days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  seconds *= 86400.0;
  // A bare date means midnight UTC: "1970-01-02" gives 86400.
  if (text.size() == 10) return seconds;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return 0;
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2);
  // Valid minutes prove there are 16 characters, so reading text[13] is within range.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || text.size() < 16 || text[13] != ':') return 0;
  seconds += hour * 3600.0 + minute * 60.0;
  std::size_t pos = 16;
  if (pos < text.size() && text[pos] == ':') {
    const int second = digits(text, pos + 1, 2);
    // 60 is let through for leap seconds.
    if (second < 0 || second > 60) return 0;
    seconds += second;
    pos += 3;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      double scale = 0.1;
      // Each digit counts a tenth of the one before: ".25" adds 2 * 0.1 + 5 * 0.01.
      for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
        seconds += (text[pos] - '0') * scale;
    }
  }
  if (pos == text.size()) return seconds;  // no zone: taken as UTC, as Dropbox means it
  if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) return seconds;
  // The offset may be written +05:30, +0530 or just +05, where the minutes stay 0. Anything after
  // it makes the whole text unreadable.
  if (text[pos] == '+' || text[pos] == '-') {
    const int oh = digits(text, pos + 1, 2);
    int om = 0;
    std::size_t end = pos + 3;
    if (end < text.size() && text[end] == ':') ++end;
    if (end < text.size()) {
      om = digits(text, end, 2);
      end += 2;
    }
    if (oh < 0 || om < 0 || end != text.size()) return 0;
    const double offset = oh * 3600.0 + om * 60.0;
    // A zone ahead of UTC shows a later clock, so its offset is subtracted: 14:00+02:00 is 12:00
    // UTC.
    return text[pos] == '+' ? seconds - offset : seconds + offset;
  }
  return 0;
}

std::string utc_seconds_text(double epoch_seconds) {
  // Drops the fraction, as the format has whole seconds only. floor also rounds times before 1970
  // down: -0.5 becomes -1, not 0.
  const std::time_t whole = static_cast<std::time_t>(std::floor(epoch_seconds));
  std::tm tm{};
  gmtime_r(&whole, &tm);
  std::array<char, 32> buffer{};
  std::strftime(buffer.data(), buffer.size(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer.data();
}

std::string upload_arg(const std::string& dropbox_path, const std::string& client_modified) {
  // Overwrite without autorename replaces the file at this path, where a conflict could otherwise
  // leave a renamed second copy. `mute` keeps Dropbox from notifying users about each synced file.
  Json arg = {{"path", dropbox_path}, {"mode", "overwrite"}, {"autorename", false}, {"mute", true}};
  // Left out when unknown; Dropbox then uses the time of the upload.
  if (!client_modified.empty()) arg["client_modified"] = client_modified;
  return to_json_text_compact(arg);
}

// access_token and signed_in_account_name read these members back by name, so a renamed member
// would make existing sign-ins unreadable.
std::string token_file_text(const std::string& refresh_token, const std::string& account_name) {
  return to_json_text_compact(Json{{"refresh_token", refresh_token}, {"account_name", account_name}});
}

// ---- the client ----

DropboxClient::DropboxClient(Endpoints endpoints, fs::path token_path)
    : endpoints_(std::move(endpoints)),
      token_path_(token_path.empty() ? get_app_dir() / TOKEN_FILE_NAME : std::move(token_path)) {}

// Sends the request and returns the reply whatever its HTTP status, so each caller must check the
// status before using the body. `secrets` lists what must not appear in an error message.
http::Result DropboxClient::post(http::Request request, const std::vector<std::string>& secrets) const {
  request.method = "POST";
  // Connecting may not outlast the whole call: a request limited to 15 seconds waits at most 15 to
  // connect.
  request.connect_timeout = std::min(request.connect_timeout, request.timeout);
  // Without a body, libcurl would announce a form; Dropbox refuses that.
  if (request.body.empty()) {
    bool typed = false;
    // Header names ignore case, so "content-type" in any spelling counts as already set.
    for (const auto& [name, value] : request.headers) typed = typed || text::lower(name) == "content-type";
    if (!typed) request.headers.emplace_back("Content-Type", "");
  }
  http::Result reply = session_.perform(request);
  // Only a request that got no usable reply ends here. A refusal such as 409 goes back to the
  // caller, because for a listing it can simply mean an empty folder.
  if (reply.error != http::ErrorKind::none)
    throw SyncError(hide("Couldn't reach Dropbox: " + reply.error_text, secrets), SyncError::Cause::unreachable);
  return reply;
}

http::Result DropboxClient::rpc(const std::string& access_token, const Call& call) const {
  http::Request request;
  request.url = call.url;
  request.timeout = std::chrono::seconds(call.timeout_seconds);
  request.headers = {{"Authorization", "Bearer " + access_token}};
  // No body and an empty object differ: the account lookup sends nothing, while the shared folder
  // listing sends "{}".
  if (call.body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = to_json_text_compact(*call.body);
  }
  return post(std::move(request), {access_token});
}

// Sends no request, it only builds the address to open. The returned verifier belongs to this
// address; a code obtained there cannot be redeemed with another one.
SignInStart DropboxClient::start_sign_in(const std::string& app_key) const {
  if (blank(app_key)) throw SyncError(NO_APP_KEY_SIGN_IN);
  const PkcePair pair = make_pkce_pair();
  // Only the hash of the verifier goes into the address. "offline" asks Dropbox for the refresh
  // token that finish_sign_in insists on, and force_reapprove shows the approval page even to
  // someone who agreed before.
  const std::string query = form({{"client_id", text::trim(app_key)},
                                  {"response_type", "code"},
                                  {"code_challenge", pair.challenge},
                                  {"code_challenge_method", "S256"},
                                  {"token_access_type", "offline"},
                                  {"force_reapprove", "true"}});
  return {endpoints_.authorize + "?" + query, pair.verifier};
}

std::string DropboxClient::finish_sign_in(const std::string& app_key, const std::string& code_verifier,
                                          const std::string& pasted_code) const {
  // Copying from a web page easily picks up spaces or a line break, which would make the code
  // invalid.
  const std::string code = text::trim(pasted_code);
  if (code.empty()) throw SyncError("Paste the code Dropbox showed you first.");
  http::Request exchange;
  exchange.url = endpoints_.api + "/oauth2/token";
  exchange.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // The verifier takes the place of an app secret: it shows that this is the program that started
  // the sign-in.
  exchange.body = form({{"code", code},
                        {"grant_type", "authorization_code"},
                        {"client_id", text::trim(app_key)},
                        {"code_verifier", code_verifier}});
  // Both are hidden in errors from here on, since a refusal may quote what was sent.
  const std::vector<std::string> secrets = {code, code_verifier};
  const http::Result reply = post(std::move(exchange), secrets);
  if (reply.status >= 400) throw SyncError(hide("Sign-in failed: " + error_text(reply), secrets));
  const Json tokens = reply_json(reply, "signing in");
  const std::string refresh_token = json_text_member(tokens, "refresh_token");
  const std::string access_token = json_text_member(tokens, "access_token");
  // Checked before anything is saved: without a refresh token access_token would have nothing to
  // trade, so the sign-in would not last.
  if (refresh_token.empty()) throw SyncError("Dropbox didn't return a long-lived sign-in \u2014 try signing in again.");

  // The name is for display only, so its lookup gets a short limit of 15 seconds and cannot undo a
  // sign-in that already worked.
  std::string account;
  try {
    const http::Result lookup = rpc(access_token, {endpoints_.api + "/2/users/get_current_account", std::nullopt, 15});
    if (lookup.ok())
      if (const std::optional<Json> who = parsed(lookup.body)) account = json_text_member(*who, "email");
  } catch (const SyncError&) {
    // Any failed lookup still signs in; the name is then unknown.
  }
  // signed_in_account_name returns "" when there is no readable token file, so an unknown name
  // needs some text to be told apart from that.
  if (account.empty()) account = "signed in";
  try {
    std::error_code ec;
    // The error code is not looked at: a folder that could not be made shows up as a failed write
    // on the next line.
    fs::create_directories(token_path_.parent_path(), ec);  // a fresh install's first sign-in
    // Readable by the owner only, because the refresh token keeps giving access long after an
    // access token has run out.
    write_file_atomic(token_path_, token_file_text(refresh_token, account), FileAccess::owner_only);
  } catch (const FileError& e) {
    throw SyncError(hide(std::string("Dropbox accepted the sign-in, but Penrova couldn't save it, so you are not "
                                     "signed in: ") +
                             e.what(),
                         {refresh_token, access_token}));
  }
  return account;
}

// A missing, damaged or unreadable token file gives "", so the caller needs no error handling just
// to show who is signed in.
std::string DropboxClient::signed_in_account_name() const {
  try {
    return json_text_member(read_json_file(token_path_), "account_name");
  } catch (const std::exception&) {
    return "";
  }
}

// Forgets the sign-in on this computer only; no request goes to Dropbox. Calling it when nobody is
// signed in does nothing.
void DropboxClient::sign_out() const {
  std::error_code ignored;
  fs::remove(token_path_, ignored);
}

// Asks Dropbox for a new token on each call and keeps none, so a caller should fetch one and use
// it for a whole series of requests.
std::string DropboxClient::access_token(const std::string& app_key) const {
  if (blank(app_key)) throw SyncError(NO_APP_KEY, SyncError::Cause::signed_out);
  std::string refresh_token;
  // A file that cannot be read leaves the token empty and ends in the same "not signed in" error
  // as a missing one.
  try {
    refresh_token = json_text_member(read_json_file(token_path_), "refresh_token");
  } catch (const std::exception&) {
  }
  if (refresh_token.empty()) throw SyncError(NOT_SIGNED_IN, SyncError::Cause::signed_out);
  http::Request refresh;
  refresh.url = endpoints_.api + "/oauth2/token";
  refresh.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  refresh.body =
      form({{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"client_id", text::trim(app_key)}});
  const http::Result reply = post(std::move(refresh), {refresh_token});
  if (reply.status >= 400)
    throw SyncError(hide("Your Dropbox sign-in has expired or was revoked (" + error_text(reply) +
                             "). Click \"Sign in with Dropbox\" again in Settings.",
                         {refresh_token}),
                    SyncError::Cause::signed_out);
  const std::string token = json_text_member(reply_json(reply, "refreshing the sign-in"), "access_token");
  // Caught here because an empty token would otherwise surface later as a puzzling refusal of some
  // other request.
  if (token.empty())
    throw SyncError("Dropbox sent a reply Penrova couldn't read (refreshing the sign-in).",
                    SyncError::Cause::bad_reply);
  return token;
}

std::vector<SharedFolder> DropboxClient::list_shared_folders(const std::string& access_token) const {
  const std::string context = "listing shared folders";
  const http::Result reply = rpc(access_token, {endpoints_.api + "/2/sharing/list_folders", Json::object(), 30});
  check_status(reply, context, {access_token});
  const Json page = reply_json(reply, context);
  const Json& entries = json_member(page, "entries");
  if (!entries.is_array())
    throw SyncError("Dropbox sent a reply Penrova couldn't read (" + context + ").", SyncError::Cause::bad_reply);
  std::vector<SharedFolder> folders;
  for (const Json& entry : entries) {
    std::string path = json_text_member(entry, "path_display");
    if (path.empty()) path = json_text_member(entry, "path_lower");
    if (path.empty()) continue;  // shared with the account, not added to its Dropbox yet
    std::string name = json_text_member(entry, "name");
    // The last part of the path stands in for the name: "/Team/Year 7" gives "Year 7". Without a
    // slash, npos + 1 is 0 and the whole path is used.
    if (name.empty()) name = path.substr(path.find_last_of('/') + 1);
    folders.push_back({name, path});
  }
  return folders;
}

// Checks the first page and the continued ones alike, so the loop in list_folder_recursive can
// rely on `entries` being a list.
Json DropboxClient::listing_page(const http::Result& reply, const std::string& context, const std::string& access_token,
                                 const std::string& path) const {
  check_status(reply, context, {access_token});
  Json page = reply_json(reply, context);
  if (!json_member(page, "entries").is_array())
    throw SyncError("Dropbox sent a listing of " + path + " without its entries.", SyncError::Cause::bad_reply);
  return page;
}

RemoteListing DropboxClient::list_folder_recursive(const std::string& access_token, const std::string& path) const {
  const std::string context = "listing " + path;
  const http::Result first =
      rpc(access_token, {endpoints_.api + "/2/files/list_folder", Json{{"path", path}, {"recursive", true}}, 30});
  // A folder nothing was synchronised into yet is not an error.
  if (is_not_found(first)) return {};
  Json page = listing_page(first, context, access_token, path);
  RemoteListing listing;
  // Measured with text::length and not size(), to match text::left and text::substr below; mixed
  // units would cut names with accented letters in the wrong place.
  const std::size_t prefix = text::length(path);
  for (int pages = 1;; ++pages) {
    for (const Json& entry : page["entries"]) {
      // A recursive listing also holds the folders themselves; only files have content to
      // synchronise.
      if (json_text_member(entry, ".tag") != "file") continue;
      const std::string display = json_text_member(entry, "path_display");
      if (text::length(display) <= prefix) continue;
      // An entry outside the folder keeps its whole path: no download will
      // write it (an absolute path is refused), and the sync says so.
      std::string relative = display;
      // Dropbox ignores case in paths and may show another spelling than the one asked for: with
      // path "/Team", "/team/a.json" still becomes "a.json".
      if (text::lower(text::left(display, prefix)) == text::lower(path)) {
        relative = text::substr(display, prefix);
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
      }
      if (relative.empty()) continue;
      RemoteEntry remote;
      // Prefers the time the uploading program gave (see upload_arg) over the moment Dropbox
      // received the file, which says nothing about when it was edited.
      remote.mtime = json_text_member(entry, "client_modified");
      if (remote.mtime.empty()) remote.mtime = json_text_member(entry, "server_modified");
      const Json& size = json_member(entry, "size");
      // The JSON library may hold a whole number as signed or unsigned, so both are accepted. A
      // negative or missing size leaves the entry's default.
      if (size.is_number_unsigned() || (size.is_number_integer() && size.get<long long>() >= 0))
        remote.size = size.get<std::uint64_t>();
      listing[relative] = remote;
    }
    if (!json_bool_member(page, "has_more")) return listing;
    // Counting starts at 1 because the first page is read before the loop. The limit ends a
    // listing whose pages keep announcing more, which would otherwise run forever.
    if (pages >= MAX_LISTING_PAGES)
      throw SyncError("Dropbox kept sending more of the listing of " + path + " after " +
                      std::to_string(MAX_LISTING_PAGES) + " pages, so Penrova stopped reading it.");
    // The cursor stands for the path and the recursive setting of the first request, so nothing
    // else is sent.
    const http::Result next = rpc(access_token, {endpoints_.api + "/2/files/list_folder/continue",
                                                 Json{{"cursor", json_text_member(page, "cursor")}}, 30});
    page = listing_page(next, context + " (continued)", access_token, path);
  }
}

Json DropboxClient::upload_bytes(const std::string& access_token, const std::string& dropbox_path,
                                 std::string_view content, const std::string& client_modified) const {
  // Tested before the request is built, so no oversized file is copied or sent. Content of exactly
  // the limit is still accepted.
  if (content.size() > UPLOAD_SIZE_LIMIT)
    throw SyncError("\"" + dropbox_path + "\" is over Dropbox's " + std::to_string(UPLOAD_SIZE_LIMIT / 1048576) +
                    "MB simple-upload limit \u2014 skipped.");
  http::Request request;
  request.url = endpoints_.content + "/2/files/upload";
  request.timeout = std::chrono::seconds(60);
  // The body is the file itself, so the arguments travel as JSON in a header of their own.
  request.headers = {{"Authorization", "Bearer " + access_token},
                     {"Content-Type", "application/octet-stream"},
                     {"Dropbox-API-Arg", upload_arg(dropbox_path, client_modified)}};
  request.body = std::string(content);
  const http::Result reply = post(std::move(request), {access_token});
  const std::string context = "uploading " + dropbox_path;
  check_status(reply, context, {access_token});
  return reply_json(reply, context);
}

std::string DropboxClient::download_bytes(const std::string& access_token, const std::string& dropbox_path) const {
  http::Request request;
  request.url = endpoints_.content + "/2/files/download";
  request.timeout = std::chrono::seconds(60);
  // Without a body or a Content-Type here, post adds the empty one that Dropbox needs.
  request.headers = {{"Authorization", "Bearer " + access_token},
                     {"Dropbox-API-Arg", to_json_text_compact(Json{{"path", dropbox_path}})}};
  http::Result reply = post(std::move(request), {access_token});
  // Must come before the body is used: on a refusal the body is an error description, which would
  // otherwise be returned as the file's content.
  check_status(reply, "downloading " + dropbox_path, {access_token});
  return std::move(reply.body);
}

}  // namespace penrova::sync
