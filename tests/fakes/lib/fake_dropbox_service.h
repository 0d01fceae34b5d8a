// A local stand-in for the Dropbox API v2 (OAuth 2 token endpoint, the RPC
// calls and the content calls a team sync makes), on 127.0.0.1 at an
// ephemeral port, serving the API and content hosts at once. It is as strict
// as the real service where a client can go wrong: a body-less request that
// announces a form, an upload that is not application/octet-stream, a
// Dropbox-API-Arg that is not ASCII-escaped JSON, an expired or unknown
// access token, a PKCE verifier that does not match its challenge, all
// refused. Listings come in pages with a cursor; a folder without files is
// 409 path/not_found. Every request is recorded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/sync/dropbox_client.h"

namespace penrova::testing {

struct DropboxRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  /// The first header of that name (case-insensitive); nullopt when absent.
  std::optional<std::string> header(const std::string& name) const;
};

/// A test's own answer to a request, in place of the fake's.
struct DropboxAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  /// Sends half the body and then closes the connection.
  bool cut_short = false;
};

struct DropboxFile {
  std::string path_display;
  std::string bytes;
  std::string client_modified;
  std::string server_modified;
};

class FakeDropboxService {
 public:
  FakeDropboxService();
  ~FakeDropboxService();
  FakeDropboxService(const FakeDropboxService&) = delete;
  FakeDropboxService& operator=(const FakeDropboxService&) = delete;

  /// http://127.0.0.1:{port}
  std::string base_url() const;
  /// The three addresses, all on this fake.
  sync::Endpoints endpoints() const;

  /// Accepts `code` once, for a verifier whose S256 digest is `challenge`.
  void issue_code(const std::string& code, const std::string& challenge);
  /// A valid refresh token, as a finished sign-in would have stored.
  std::string grant_refresh_token();
  /// Every refresh token is refused from now on (the teacher revoked the app).
  void revoke_refresh_tokens();
  /// Every access token issued so far is refused as expired.
  void expire_access_tokens();
  void set_account_email(const std::string& email);
  /// users/get_current_account answers 500.
  void set_account_lookup_fails(bool fails);

  /// A folder shared with the account; an empty path: not added to its Dropbox.
  void add_shared_folder(const std::string& name, const std::string& path);

  void put_file(const std::string& path_display, const std::string& bytes, const std::string& client_modified);
  /// The file at a path (case-insensitive), if there is one.
  std::optional<DropboxFile> file(const std::string& path) const;
  std::vector<std::string> file_paths() const;
  /// Entries per listing page (default 1000).
  void set_page_size(std::size_t entries);
  /// Every listing page says has_more, for ever.
  void set_endless_listing(bool endless);

  /// Asked first for every request that passed the fake's strict checks;
  /// an answer replaces the fake's own.
  void set_override(std::function<std::optional<DropboxAnswer>(const DropboxRequest&)> override_fn);

  std::vector<DropboxRequest> requests() const;
  /// Requests to one path ("/2/files/upload").
  std::size_t count(const std::string& path) const;
  /// Uploads plus downloads.
  std::size_t transfers() const;
  void clear_requests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace penrova::testing
