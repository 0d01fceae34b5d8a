// The one HTTP layer of the core, on libcurl. Calls block and are made from
// worker threads, never from the user-interface thread when avoidable. TLS
// peer and host verification are always on. libcurl is loaded on the first
// request, not at start.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penrova/foundation/failure.h"

namespace penrova::http {

/// Raised by every request when libcurl could not be loaded (the package that
/// brings it was removed, or the installation is damaged).
class NetworkLibraryMissing : public Failure {
 public:
  explicit NetworkLibraryMissing(const std::string& detail)
      : Failure(FailureKind::service,
                "The application's network library could not be loaded (" + detail +
                    "), so it can't reach the AI service or any other site. Reinstalling the application fixes "
                    "this.") {}
};

using Headers = std::vector<std::pair<std::string, std::string>>;

/// Why a request produced no HTTP reply.
enum class ErrorKind {
  none,        // a reply arrived (any status)
  timeout,     // no complete reply within the request's timeout
  connection,  // could not connect, or the connection broke mid-reply
  tls,         // the TLS handshake or certificate check failed
  too_large,   // the reply's body, once decoded, passed Request::max_body_bytes
  other,       // anything else libcurl reports
};

/// The default bound on a reply's decoded body: far beyond any reply the
/// program asks for, and small enough that a compressed reply that inflates
/// without end is stopped long before it takes the machine's memory.
inline constexpr std::size_t MAX_REPLY_BODY_BYTES = 32u * 1024 * 1024;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  /// The reply body, after any Content-Encoding is undone, may be at most this long.
  std::size_t max_body_bytes = MAX_REPLY_BODY_BYTES;
};

struct Result {
  long status = 0;  // 0 when no reply arrived
  Headers headers;  // names as sent by the server
  std::string body;
  ErrorKind error = ErrorKind::none;
  std::string error_text;  // libcurl's description when error != none

  /// A reply arrived with a 2xx status.
  bool ok() const { return error == ErrorKind::none && status >= 200 && status < 300; }
  /// The first header of that name (case-insensitive), or "".
  std::string header(std::string_view name) const;
};

/// A set of requests sharing connections, DNS and TLS sessions. One session
/// may be used by several threads at once.
class Session {
 public:
  Session();
  /// A session on the libcurl at `library` instead of the program's own
  /// (tests name one that is missing). Windows links libcurl and ignores it.
  explicit Session(const std::filesystem::path& library);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Performs the request. Network failures come back in Result::error,
  /// never as exceptions; throws NetworkLibraryMissing when libcurl can't be loaded.
  Result perform(const Request& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// A one-off request without shared connections. Throws like Session::perform.
Result perform(const Request& request);

/// Percent-encodes text for a query value or form field (RFC 3986 unreserved
/// characters stay as they are; everything else, UTF-8 bytes included, becomes %XX).
std::string url_encode(std::string_view text);

}  // namespace penrova::http
