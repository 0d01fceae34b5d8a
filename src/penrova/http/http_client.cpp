#include "penrova/http/http_client.h"

#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#ifndef PENROVA_CURL_LIBRARY
#define PENROVA_CURL_LIBRARY "libcurl.so.4"
#endif

namespace penrova::http {

namespace fs = std::filesystem;

namespace {

// Every libcurl function the layer calls. On Linux libcurl is opened on the
// first request instead of being linked: it and its two dozen libraries (TLS,
// Kerberos, LDAP, SSH, HTTP/2) would otherwise be loaded at every start. On
// Windows it is linked, so that vcpkg deploys its DLL beside the program.
// clang-format off
#define PENROVA_CURL_FUNCTIONS(X)                                                                 \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_strerror)   \
  X(easy_cleanup) X(slist_append) X(slist_free_all) X(share_init) X(share_setopt) X(share_cleanup)
// clang-format on

struct Curl {
#define PENROVA_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  PENROVA_CURL_FUNCTIONS(PENROVA_CURL_MEMBER)
#undef PENROVA_CURL_MEMBER
};

// Fills the table once, from whichever thread asks first, and runs libcurl's
// global initialisation (not thread-safe in itself) inside that same once.
class CurlLoader {
 public:
  explicit CurlLoader(fs::path library) : library_(std::move(library)) {}

  /// Throws NetworkLibraryMissing, on every call, when the library could not be loaded.
  const Curl& get() const {
    std::call_once(once_, [this] { error_ = load(); });
    if (!error_.empty()) throw NetworkLibraryMissing(error_);
    return curl_;
  }

 private:
  std::string load() const {
#ifdef _WIN32
#define PENROVA_CURL_LINKED(name) curl_.name = &::curl_##name;
    PENROVA_CURL_FUNCTIONS(PENROVA_CURL_LINKED)
#undef PENROVA_CURL_LINKED
#else
    std::string error;
    void* module = platform::load_library(library_, error);
    if (!module) return error;
#define PENROVA_CURL_FOUND(name)                                                                        \
  curl_.name = reinterpret_cast<decltype(curl_.name)>(platform::library_symbol(module, "curl_" #name)); \
  if (!curl_.name) return path_to_utf8(library_) + " has no curl_" #name;
    PENROVA_CURL_FUNCTIONS(PENROVA_CURL_FOUND)
#undef PENROVA_CURL_FOUND
#endif
    if (curl_.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return "libcurl could not start";
    return {};
  }

  fs::path library_;
  mutable std::once_flag once_;
  mutable Curl curl_;
  mutable std::string error_;
};

const CurlLoader& process_curl() {
  static const CurlLoader loader(PENROVA_CURL_LIBRARY);
  return loader;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

struct BodySink {
  std::string& body;
  std::size_t max_bytes;
  bool too_large = false;
};

// libcurl hands over the body already decoded, so the bound holds for what a
// compressed reply inflates to; taking less than offered ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (n > sink->max_bytes - std::min(sink->max_bytes, sink->body.size())) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* headers = static_cast<Headers*>(user);
  std::string_view line(data, size * count);
  // A new status line (after a redirect or 100 Continue) starts a fresh header set.
  if (line.starts_with("HTTP/")) {
    headers->clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
      s.remove_suffix(1);
    return s;
  };
  headers->emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return size * count;
}

ErrorKind classify(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ErrorKind::none;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return ErrorKind::connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return ErrorKind::tls;
    default: return ErrorKind::other;
  }
}

Result perform_with(const Curl& api, const Request& request, CURLSH* share) {
  Result result;
  CURL* curl = api.easy_init();
  if (!curl) {
    result.error = ErrorKind::other;
    result.error_text = "could not start an HTTP request";
    return result;
  }
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  curl_slist* header_list = nullptr;
  bool expect_given = false;
  for (const auto& [name, value] : request.headers) {
    header_list = api.slist_append(header_list, (name + ": " + value).c_str());
    if (text::lower(name) == "expect") expect_given = true;
  }
  // libcurl asks a large body to wait for "100 Continue", which many small
  // OpenAI-compatible servers and proxies never send: every page request then
  // stalls for a second. An empty Expect header turns that off.
  if (!expect_given) header_list = api.slist_append(header_list, "Expect:");

  api.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer.data());
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS timeouts
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, header_list);
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  BodySink sink{result.body, request.max_body_bytes};
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  api.easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
  if (share) api.easy_setopt(curl, CURLOPT_SHARE, share);
  if (request.method == "POST") {
    api.easy_setopt(curl, CURLOPT_POST, 1L);
    api.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      api.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  CURLcode code = api.easy_perform(curl);
  result.error = sink.too_large ? ErrorKind::too_large : classify(code);
  if (sink.too_large) {
    result.body.clear();
    result.body.shrink_to_fit();
    result.error_text = "the reply was larger than " + std::to_string(request.max_body_bytes) + " bytes";
  } else if (code == CURLE_OK) {
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  } else {
    result.status = 0;
    result.error_text = error_buffer[0] ? std::string(error_buffer.data()) : std::string(api.easy_strerror(code));
    while (!result.error_text.empty() && (result.error_text.back() == '\n' || result.error_text.back() == ' '))
      result.error_text.pop_back();
  }
  api.slist_free_all(header_list);
  api.easy_cleanup(curl);
  return result;
}

}  // namespace

std::string Result::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return {};
}

struct Session::Impl {
  explicit Impl(const CurlLoader& l) : loader(l) {}
  std::unique_ptr<CurlLoader> own_loader;  // only for a session given its own library
  const CurlLoader& loader;
  // Made on the first request, so that a session can be created (by a page,
  // at start) without loading libcurl.
  std::once_flag share_once;
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  CURLSH* shared(const Curl& api) {
    std::call_once(share_once, [&] {
      share = api.share_init();
      if (!share) return;
      api.share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
      api.share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      api.share_setopt(share, CURLSHOPT_USERDATA, this);
      api.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      api.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      api.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    });
    return share;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

Session::Session() : impl_(std::make_unique<Impl>(process_curl())) {}

Session::Session(const fs::path& library) {
  auto loader = std::make_unique<CurlLoader>(library);
  impl_ = std::make_unique<Impl>(*loader);
  impl_->own_loader = std::move(loader);
}

// A share exists only once the library was loaded.
Session::~Session() {
  if (impl_->share) impl_->loader.get().share_cleanup(impl_->share);
}

Result Session::perform(const Request& request) const {
  const Curl& api = impl_->loader.get();
  return perform_with(api, request, impl_->shared(api));
}

Result perform(const Request& request) { return perform_with(process_curl().get(), request, nullptr); }

std::string url_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

}  // namespace penrova::http
