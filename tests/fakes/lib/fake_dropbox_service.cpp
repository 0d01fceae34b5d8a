/*
 * Runs an in-process HTTP server that plays the Dropbox API from memory, so a sync client can be
 * driven without a real account. A request enters State::handle, which records it, applies the
 * strict checks and offers it to the test's override, and then goes to State::route, which answers
 * from the stored files, tokens and cursors. A test seeds a code or a refresh token, the client
 * trades it at /oauth2/token for an access token, and the other calls need that token. Server
 * threads and the test-side methods share State under one mutex.
 */
#include "fakes/lib/fake_dropbox_service.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "penrova/foundation/json_io.h"
#include "penrova/foundation/text.h"

namespace penrova::testing {

namespace {

// Changes only A to Z, so the bytes of UTF-8 characters pass untouched and the length stays the
// same. list_folder relies on the equal length when it applies the size of a lower-case prefix to
// a display path.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Nests the tag one level down: api_error("reset/", "reset") gives {"error_summary": "reset/",
// "error": {".tag": "reset"}}.
Json api_error(const std::string& summary, const std::string& tag) {
  return Json{{"error_summary", summary}, {"error", {{".tag", tag}}}};
}

std::string now_text() {
  return sync::utc_seconds_text(
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

// Folds both names on comparison because HTTP header names are case-insensitive, while the
// recorded list keeps the spelling and any repeats as they came.
std::optional<std::string> DropboxRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (lower_ascii(n) == lower_ascii(name)) return v;
  return std::nullopt;
}

// Holds what the server threads and the test both touch. The mutex is not recursive, and route
// keeps it for the whole answer, so token, issue_access, list_folder and next_page_locked run with
// it held and must not lock it again.
struct FakeDropboxService::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::vector<DropboxRequest> requests;
  std::map<std::string, std::string> codes;  // code → challenge
  std::set<std::string> refresh_tokens;
  std::set<std::string> access_tokens;
  // One counter numbers both kinds of token, so none repeats: a first sign-in yields
  // rt-1-fake-refresh-token and then sl.fake-access-2.
  int issued = 0;
  std::string email = "teacher@school.example";
  bool lookup_fails = false;
  std::vector<std::pair<std::string, std::string>> shared;
  std::map<std::string, DropboxFile> files;  // by lower-case path
  // Maps a cursor to its listing's entries and the index of the next one to send. Nothing is
  // erased here, which keeps the names that list_folder builds from the map's size unique.
  std::map<std::string, std::pair<std::vector<Json>, std::size_t>> cursors;
  std::size_t page_size = 1000;
  bool endless = false;
  std::function<std::optional<DropboxAnswer>(const DropboxRequest&)> override_fn;

  static void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }
  static void answer_text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
  }

  // Takes the mutex only in short scopes, because both the override and route may lock it later in
  // the same call.
  void handle(const httplib::Request& req, httplib::Response& res) {
    DropboxRequest recorded{req.method, req.path, {}, req.body};
    for (const auto& [n, v] : req.headers) recorded.headers.emplace_back(n, v);
    std::function<std::optional<DropboxAnswer>(const DropboxRequest&)> override_copy;
    {
      // Recording comes before the checks, so refused requests also show up in requests() and
      // count(). The override is copied out to run without the lock, which lets it call the fake's
      // own locking methods without a deadlock.
      std::lock_guard lock(mutex);
      requests.push_back(recorded);
      override_copy = override_fn;
    }
    const std::string content_type = lower_ascii(recorded.header("Content-Type").value_or(""));
    // Strips the leading "/2/" for the error texts, so /2/files/upload is reported as
    // files/upload.
    const std::string function = req.path.size() > 3 ? req.path.substr(3) : req.path;
    // Strict checks first, as the real service makes them.
    if (req.body.empty() && content_type.find("application/x-www-form-urlencoded") != std::string::npos &&
        req.path != "/oauth2/token") {
      answer_text(res, 400,
                  "Error in call to API function \"" + function +
                      "\": Bad HTTP \"Content-Type\" header: \"application/x-www-form-urlencoded\".  Expecting one "
                      "of \"application/json\", \"application/json; charset=utf-8\", \"text/plain; "
                      "charset=dropbox-cors-hack\".");
      return;
    }
    if (req.path != "/oauth2/token") {
      const std::string auth = recorded.header("Authorization").value_or("");
      // A missing header or another scheme leaves an empty token. issue_access never inserts an
      // empty string, so this ends in the same 401 as an expired token.
      const std::string token = text::starts_with(auth, "Bearer ") ? auth.substr(7) : "";
      std::lock_guard lock(mutex);
      if (!access_tokens.count(token)) {
        answer(res, 401, api_error("expired_access_token/", "expired_access_token"));
        return;
      }
    }
    // These two calls use the HTTP body for file bytes and therefore carry their arguments in a
    // header; the other /2/ calls carry them as JSON in the body.
    const bool content_call = req.path == "/2/files/upload" || req.path == "/2/files/download";
    Json arg;
    if (content_call) {
      const std::string raw = recorded.header("Dropbox-API-Arg").value_or("");
      const bool ascii =
          std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      try {
        arg = parse_json(raw);
      } catch (const std::exception&) {
        // Null is not an object, so a parse failure takes the same 400 below as a missing path.
        arg = nullptr;
      }
      if (!ascii || !arg.is_object() || !json_member(arg, "path").is_string()) {
        answer_text(res, 400,
                    "Error in call to API function \"" + function +
                        "\": HTTP header \"Dropbox-API-Arg\": could not decode input as JSON");
        return;
      }
      if (req.path == "/2/files/upload" && content_type != "application/octet-stream") {
        answer_text(res, 400,
                    "Error in call to API function \"files/upload\": Bad HTTP \"Content-Type\" header: \"" +
                        content_type +
                        "\".  Expecting one of \"application/octet-stream\", \"text/plain; "
                        "charset=dropbox-cors-hack\".");
        return;
      }
    } else if (text::starts_with(req.path, "/2/") && !req.body.empty()) {
      // The type must start with application/json, so a charset parameter after it passes. A call
      // with an empty body skips this branch and reaches route with arg still null.
      if (content_type.find("application/json") != 0) {
        answer_text(res, 400, "Error in call to API function \"" + function + "\": Bad HTTP \"Content-Type\" header");
        return;
      }
      try {
        arg = parse_json(req.body);
      } catch (const std::exception&) {
        answer_text(res, 400,
                    "Error in call to API function \"" + function + "\": request body: could not decode input as JSON");
        return;
      }
    }
    if (override_copy) {
      // Returning nullopt passes the request on to route. An answer ends it here, so an overridden
      // upload stores no file and an overridden token call uses up no code.
      if (std::optional<DropboxAnswer> own = override_copy(recorded)) {
        res.status = own->status;
        if (own->cut_short) {
          // httplib calls the provider after handle has returned, when own is gone, so the lambda
          // shares ownership of the text.
          auto body = std::make_shared<std::string>(own->body);
          // Announces the full length, writes half and returns false, which makes httplib give up
          // the connection. With a 10-byte body the client is promised 10 bytes and receives 5.
          res.set_content_provider(body->size(), own->content_type,
                                   [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;
                                     sink.write(body->data(), body->size() / 2);
                                     return false;
                                   });
        } else {
          res.set_content(own->body, own->content_type);
        }
        return;
      }
    }
    route(req, res, arg);
  }

  // Expects arg as handle parsed it, from the header or the body. The lock is held until the
  // response is filled, so an answer never mixes the state before and after a test's change.
  void route(const httplib::Request& req, httplib::Response& res, const Json& arg) {
    std::lock_guard lock(mutex);
    if (req.path == "/oauth2/token") return token(req, res);
    if (req.path == "/2/users/get_current_account") {
      if (lookup_fails) return answer_text(res, 500, "Internal Server Error");
      return answer(res, 200, Json{{"account_id", "dbid:fake"}, {"email", email}, {"name", {{"display_name", "T"}}}});
    }
    if (req.path == "/2/sharing/list_folders") {
      Json entries = Json::array();
      for (const auto& [name, path] : shared) {
        Json e{{"name", name}, {"shared_folder_id", "84528192421"}};
        if (!path.empty()) {
          e["path_display"] = path;
          e["path_lower"] = lower_ascii(path);
        }
        entries.push_back(e);
      }
      return answer(res, 200, Json{{"entries", entries}});
    }
    if (req.path == "/2/files/list_folder") return list_folder(res, json_text_member(arg, "path"));
    if (req.path == "/2/files/list_folder/continue") return next_page_locked(res, json_text_member(arg, "cursor"));
    if (req.path == "/2/files/upload") {
      const std::string path = json_text_member(arg, "path");
      if (!text::starts_with(path, "/")) return answer(res, 400, api_error("path/malformed_path/", "path"));
      DropboxFile stored{path, req.body, json_text_member(arg, "client_modified"), now_text()};
      // An upload that names no time of its own gets the server's, so the stored client_modified
      // is not left empty.
      if (stored.client_modified.empty()) stored.client_modified = stored.server_modified;
      // Overwrites the entry for this path in whatever ASCII case it was stored, without looking
      // at other upload arguments. Uploading /a.TXT after /A.txt leaves one file, displayed as
      // /a.TXT.
      files[lower_ascii(path)] = stored;
      return answer(res, 200, metadata(stored));
    }
    if (req.path == "/2/files/download") {
      const auto found = files.find(lower_ascii(json_text_member(arg, "path")));
      if (found == files.end()) return answer(res, 409, api_error("path/not_found/.", "path"));
      res.status = 200;
      // The response body is the file itself, so its metadata travels in this header.
      res.set_header("Dropbox-API-Result", metadata(found->second).dump());
      res.set_content(found->second.bytes, "application/octet-stream");
      return;
    }
    answer_text(res, 404, "Unknown API function");
  }

  // Derives the name from the text after the last slash; without a slash, npos + 1 wraps to 0 and
  // the whole path is the name. The id follows from the display path, and rev is constant, so
  // replacing a file's bytes does not change rev.
  static Json metadata(const DropboxFile& f) {
    return Json{{".tag", "file"},
                {"name", f.path_display.substr(f.path_display.find_last_of('/') + 1)},
                {"path_lower", lower_ascii(f.path_display)},
                {"path_display", f.path_display},
                {"id", "id:" + std::to_string(std::hash<std::string>{}(f.path_display) % 100000)},
                {"client_modified", f.client_modified},
                {"server_modified", f.server_modified},
                {"rev", "015f"},
                {"size", f.bytes.size()}};
  }

  // Runs the OAuth exchange: the form's content type and client_id are checked first, then the
  // grant type picks the branch. Errors use OAuth's flat error fields instead of the nested shape
  // of api_error.
  void token(const httplib::Request& req, httplib::Response& res) {
    if (lower_ascii(req.get_header_value("Content-Type")).find("application/x-www-form-urlencoded") != 0)
      return answer(res, 400, Json{{"error", "invalid_request"}, {"error_description", "form body expected"}});
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    // An absent field reads as an empty string, so the checks below treat missing and empty alike.
    auto field = [&form](const char* name) {
      const auto it = form.find(name);
      return it == form.end() ? std::string() : it->second;
    };
    const std::string grant = field("grant_type");
    if (field("client_id").empty()) return answer(res, 400, Json{{"error", "invalid_client"}});
    if (grant == "authorization_code") {
      const auto code = codes.find(field("code"));
      if (code == codes.end())
        return answer(res, 400,
                      Json{{"error", "invalid_grant"}, {"error_description", "code doesn't exist or has expired"}});
      // Compared before the erase, which invalidates the iterator. The code is then spent even
      // when the verifier is wrong, so a second try with the right verifier gets invalid_grant.
      const bool matches = sync::pkce_challenge(field("code_verifier")) == code->second;
      codes.erase(code);
      if (!matches)
        return answer(res, 400, Json{{"error", "invalid_grant"}, {"error_description", "invalid code verifier"}});
      const std::string refresh = "rt-" + std::to_string(++issued) + "-fake-refresh-token";
      refresh_tokens.insert(refresh);
      return answer(res, 200,
                    Json{{"access_token", issue_access()},
                         {"token_type", "bearer"},
                         {"expires_in", 14400},
                         {"refresh_token", refresh},
                         {"scope", "files.content.write"}});
    }
    if (grant == "refresh_token") {
      if (!refresh_tokens.count(field("refresh_token")))
        return answer(res, 400,
                      Json{{"error", "invalid_grant"}, {"error_description", "refresh token is invalid or revoked"}});
      // Gives a new access token but no new refresh token, and earlier access tokens stay valid.
      // The expires_in value is only reported: tokens here end through expire_access_tokens, not
      // by the clock.
      return answer(res, 200, Json{{"access_token", issue_access()}, {"token_type", "bearer"}, {"expires_in", 14400}});
    }
    answer(res, 400, Json{{"error", "unsupported_grant_type"}});
  }

  std::string issue_access() {
    const std::string token = "sl.fake-access-" + std::to_string(++issued);
    access_tokens.insert(token);
    return token;
  }

  // Builds the complete recursive listing once, stores it under a new cursor and sends its first
  // page. Later pages come from that snapshot, so files added in the meantime do not appear in
  // them.
  void list_folder(httplib::Response& res, const std::string& path) {
    // The closing slash keeps /team from matching /teams/x.txt. For the root, path is empty and
    // the prefix is "/", so the search for inner folders starts after the first slash.
    const std::string prefix = lower_ascii(path) + "/";
    std::vector<Json> entries;
    std::set<std::string> folders;
    for (const auto& [lower, f] : files) {
      if (!text::starts_with(lower, prefix) && !path.empty()) continue;
      // The folders on the way, as the real listing has them.
      for (std::size_t slash = f.path_display.find('/', prefix.size()); slash != std::string::npos;
           slash = f.path_display.find('/', slash + 1)) {
        const std::string folder = f.path_display.substr(0, slash);
        if (folders.insert(lower_ascii(folder)).second)
          entries.push_back(Json{{".tag", "folder"},
                                 {"name", folder.substr(folder.find_last_of('/') + 1)},
                                 {"path_lower", lower_ascii(folder)},
                                 {"path_display", folder}});
      }
      entries.push_back(metadata(f));
    }
    // Tested before the folder's own entry goes in, since after that the list is never empty. An
    // empty root is still a valid listing.
    if (entries.empty() && !path.empty()) return answer(res, 409, api_error("path/not_found/..", "path"));
    entries.insert(entries.begin(), Json{{".tag", "folder"},
                                         {"name", path.substr(path.find_last_of('/') + 1)},
                                         {"path_lower", lower_ascii(path)},
                                         {"path_display", path}});
    const std::string cursor = "cursor-" + std::to_string(cursors.size() + 1);
    cursors[cursor] = {std::move(entries), 0};
    next_page_locked(res, cursor);
  }

  // Sends up to page_size entries and advances the stored offset, so asking twice with one cursor
  // gives the next page, not the same one. Five entries at page size 2 come as 2, 2 and 1, with
  // has_more true, true and false. The caller must hold the mutex.
  void next_page_locked(httplib::Response& res, const std::string& cursor) {
    const auto found = cursors.find(cursor);
    if (found == cursors.end()) return answer(res, 409, api_error("reset/", "reset"));
    auto& [entries, offset] = found->second;
    Json page_entries = Json::array();
    for (std::size_t n = 0; offset < entries.size() && n < page_size; ++n) page_entries.push_back(entries[offset++]);
    // In endless mode this stays true after the last entry, and the following pages are empty.
    const bool more = endless || offset < entries.size();
    answer(res, 200, Json{{"entries", page_entries}, {"cursor", cursor}, {"has_more", more}});
  }
};

// Sends all POST and GET paths to one handler. It captures State by reference, which holds because
// State lives on the heap until the destructor has joined the thread.
FakeDropboxService::FakeDropboxService() : state_(std::make_unique<State>()) {
  State& s = *state_;
  auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
  s.server.set_tcp_nodelay(true);  // no 40 ms wait for the ACK between headers and body
  s.server.Post(R"(/.*)", handler);
  s.server.Get(R"(/.*)", handler);
  // Binding before the thread starts makes the port known at once. The wait after it lets the
  // constructor return only when the server is running, which stop() also needs to take effect.
  s.port = s.server.bind_to_any_port("127.0.0.1");
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
  while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The join must finish before state_ is released, because the listening thread uses the server
// inside it.
FakeDropboxService::~FakeDropboxService() {
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string FakeDropboxService::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

// The authorize address only completes the set: no route serves it, and a GET without a token gets
// 401. A test supplies the outcome of that step through issue_code.
sync::Endpoints FakeDropboxService::endpoints() const {
  return {base_url() + "/oauth2/authorize", base_url(), base_url()};
}

// Issuing the same code again replaces its challenge.
void FakeDropboxService::issue_code(const std::string& code, const std::string& challenge) {
  std::lock_guard lock(state_->mutex);
  state_->codes[code] = challenge;
}

// Skips the code exchange but issues no access token, so a client still has to call /oauth2/token
// before its first API call.
std::string FakeDropboxService::grant_refresh_token() {
  std::lock_guard lock(state_->mutex);
  const std::string token = "rt-" + std::to_string(++state_->issued) + "-fake-refresh-token";
  state_->refresh_tokens.insert(token);
  return token;
}

// Access tokens already issued keep working, so a client notices only at its next refresh.
void FakeDropboxService::revoke_refresh_tokens() {
  std::lock_guard lock(state_->mutex);
  state_->refresh_tokens.clear();
}

// Refresh tokens stay valid, so a client can recover from the 401 by refreshing.
void FakeDropboxService::expire_access_tokens() {
  std::lock_guard lock(state_->mutex);
  state_->access_tokens.clear();
}

void FakeDropboxService::set_account_email(const std::string& email) {
  std::lock_guard lock(state_->mutex);
  state_->email = email;
}

void FakeDropboxService::set_account_lookup_fails(bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->lookup_fails = fails;
}

// Affects only the sharing list. Listing the path itself still gives 409 until a file is stored
// below it.
void FakeDropboxService::add_shared_folder(const std::string& name, const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->shared.emplace_back(name, path);
}

// Sets both times to client_modified, unlike an upload, which stamps the current time as
// server_modified. It leaves no trace in requests().
void FakeDropboxService::put_file(const std::string& path_display, const std::string& bytes,
                                  const std::string& client_modified) {
  std::lock_guard lock(state_->mutex);
  state_->files[lower_ascii(path_display)] = {path_display, bytes, client_modified, client_modified};
}

std::optional<DropboxFile> FakeDropboxService::file(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->files.find(lower_ascii(path));
  if (found == state_->files.end()) return std::nullopt;
  return found->second;
}

// Gives display spellings, ordered by their lower-case form because that is the map's key.
std::vector<std::string> FakeDropboxService::file_paths() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  for (const auto& [lower, f] : state_->files) paths.push_back(f.path_display);
  return paths;
}

// At least 1, because a page of 0 entries would never advance the offset and a client would page
// for ever.
void FakeDropboxService::set_page_size(std::size_t entries) {
  std::lock_guard lock(state_->mutex);
  state_->page_size = std::max<std::size_t>(1, entries);
}

void FakeDropboxService::set_endless_listing(bool endless) {
  std::lock_guard lock(state_->mutex);
  state_->endless = endless;
}

// An empty function removes the override. A request that has already copied the old one may still
// call it after this returns.
void FakeDropboxService::set_override(std::function<std::optional<DropboxAnswer>(const DropboxRequest&)> override_fn) {
  std::lock_guard lock(state_->mutex);
  state_->override_fn = std::move(override_fn);
}

std::vector<DropboxRequest> FakeDropboxService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// Compares the exact path and includes refused and overridden requests, so a count of uploads is
// not a count of stored files.
std::size_t FakeDropboxService::count(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                                [&](const DropboxRequest& r) { return r.path == path; }));
}

// Takes no lock itself, since count locks the mutex on each call.
std::size_t FakeDropboxService::transfers() const { return count("/2/files/upload") + count("/2/files/download"); }

// Resets the record only; files, tokens and cursors stay, so a test can seed first and count from
// here.
void FakeDropboxService::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace penrova::testing
