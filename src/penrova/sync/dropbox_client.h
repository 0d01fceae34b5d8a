// The Dropbox side of team sync: sign-in through OAuth 2 with PKCE and a
// pasted code (a public client: no secret, no local web server), the stored
// refresh token, and the few API calls a sync needs. Every call blocks; run
// them on the job runner. Tokens never appear in a message this file raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/foundation/failure.h"
#include "penrova/foundation/json_io.h"
#include "penrova/http/http_client.h"

namespace penrova::sync {

/// The largest file, in bytes, a sync sends or takes in one request.
inline constexpr std::uint64_t UPLOAD_SIZE_LIMIT = 150ULL * 1048576ULL;
/// Modification times closer than this count as equal.
inline constexpr double MTIME_TOLERANCE_SECONDS = 2.0;
/// The sign-in file inside the application directory.
inline constexpr const char* TOKEN_FILE_NAME = "dropbox_token.json";
/// A folder listing longer than this many pages is given up on: a service
/// that says "more" forever must not keep a sync running forever.
inline constexpr int MAX_LISTING_PAGES = 500;

/// A team-sync failure; what() is the teacher's message.
class SyncError : public Failure {
 public:
  enum class Cause {
    failed,       // this folder or file could not be done; the sync goes on
    unreachable,  // no reply from Dropbox at all: the sync stops
    bad_reply,    // a reply that is not what the API promises: the sync stops
    signed_out,   // the stored sign-in is missing, expired or revoked
  };
  explicit SyncError(const std::string& message, Cause cause = Cause::failed)
      : Failure(FailureKind::service, message), cause_(cause) {}
  Cause cause() const { return cause_; }
  /// Whether the whole sync ends here rather than just this folder or file.
  bool ends_sync() const { return cause_ != Cause::failed; }

 private:
  Cause cause_;
};

/// Where the service lives. The build fixes the public hosts; the
/// environment variables PENROVA_DROPBOX_AUTHORIZE_URL, PENROVA_DROPBOX_API_URL
/// and PENROVA_DROPBOX_CONTENT_URL replace them (a local fake in tests).
struct Endpoints {
  std::string authorize;  // the full address of the authorization page
  std::string api;        // scheme and host of the API (token and RPC calls)
  std::string content;    // scheme and host of uploads and downloads
};
Endpoints configured_endpoints();

/// An RFC 7636 pair (S256): 40 random bytes as 54 base64url characters, and
/// the 43-character digest of those characters.
struct PkcePair {
  std::string verifier;
  std::string challenge;
};
PkcePair make_pkce_pair();
/// base64url without padding.
std::string base64url(std::string_view bytes);
/// The S256 challenge of a verifier.
std::string pkce_challenge(std::string_view verifier);

struct SignInStart {
  std::string address;   // open it in the browser
  std::string verifier;  // keep it until the code is pasted
};

struct SharedFolder {
  std::string name;
  std::string path;
};

/// One file of a remote listing.
struct RemoteEntry {
  std::string mtime;  // Dropbox's text (YYYY-MM-DDTHH:MM:SSZ), or ""
  std::uint64_t size = 0;
};
/// Relative path ("/" separators) → entry, in code-point order of the paths
/// (byte order of UTF-8 is code-point order).
using RemoteListing = std::map<std::string, RemoteEntry>;

/// Seconds since the epoch of a remote time; 0 for "" or unreadable text.
double read_remote_time(std::string_view text);
/// A time as UTC whole seconds, YYYY-MM-DDTHH:MM:SSZ (fractions dropped).
std::string utc_seconds_text(double epoch_seconds);
/// The Dropbox-API-Arg header of an upload (client_modified empty: left out).
std::string upload_arg(const std::string& dropbox_path, const std::string& client_modified);

/// The sign-in file's text: {"refresh_token": ..., "account_name": ...}.
std::string token_file_text(const std::string& refresh_token, const std::string& account_name);

class DropboxClient {
 public:
  /// token_path empty: dropbox_token.json in the application directory.
  explicit DropboxClient(Endpoints endpoints = configured_endpoints(), std::filesystem::path token_path = {});

  SignInStart start_sign_in(const std::string& app_key) const;
  /// Exchanges the pasted code, looks the account up and stores the sign-in
  /// (owner-only). Returns the account name. Throws SyncError, also when the
  /// sign-in file cannot be written: the teacher is then not signed in.
  std::string finish_sign_in(const std::string& app_key, const std::string& code_verifier,
                             const std::string& pasted_code) const;
  /// The stored account name; "" when nobody is signed in.
  std::string signed_in_account_name() const;
  void sign_out() const;

  /// A fresh access token from the stored refresh token.
  std::string access_token(const std::string& app_key) const;
  std::vector<SharedFolder> list_shared_folders(const std::string& access_token) const;
  /// Every file below `path`, following the cursor; a folder that does not
  /// exist yet lists as empty.
  RemoteListing list_folder_recursive(const std::string& access_token, const std::string& path) const;
  Json upload_bytes(const std::string& access_token, const std::string& dropbox_path, std::string_view content,
                    const std::string& client_modified) const;
  std::string download_bytes(const std::string& access_token, const std::string& dropbox_path) const;

  const std::filesystem::path& token_path() const { return token_path_; }

 private:
  struct Call {
    std::string url;
    std::optional<Json> body;  // nullopt: a request without a body
    int timeout_seconds = 30;
  };
  http::Result rpc(const std::string& access_token, const Call& call) const;
  http::Result post(http::Request request, const std::vector<std::string>& secrets) const;
  /// A listing page's JSON, its status and its entries checked.
  Json listing_page(const http::Result& reply, const std::string& context, const std::string& access_token,
                    const std::string& path) const;

  Endpoints endpoints_;
  std::filesystem::path token_path_;
  http::Session session_;
};

}  // namespace penrova::sync
