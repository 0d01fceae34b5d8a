/*
 * Runs a small HTTP server on the loopback interface that gives one answer per connection. An
 * accept thread starts a thread for each connection, which reads the request, counts it, and takes
 * its reply from the path check, the strict rules, the queued replies, the handler or a default,
 * in that order. Settings, queue and recorded requests share one mutex, so they can be changed
 * while requests are running. Stopping sets a flag under that mutex, wakes the waiting threads and
 * joins them.
 */
#include "fake_ai_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace penrova::testing {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// send() may take only part of the data, so the loop drops what went out and sends the rest. False
// means the connection failed, perhaps after some bytes were sent.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // would by default end the whole process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Keeps the status line well formed for codes not listed here, which FakeReply::raw allows.
    default: return "Status";
  }
}

// Reads one HTTP/1.1 request (head and Content-Length body); `interim`
// answers an Expect: 100-continue. False on a closed or malformed connection.
bool read_request(int fd, RecordedRequest& out, bool interim) {
  std::string data;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  // Reads until the blank line that ends the head. One recv may bring part of the head, or the
  // head with the start of the body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the client closed; a negative value is an error, including the receive timeout
    // set in serve(). The size test stops a head that passes 1 MiB without ending.
    if (n <= 0 || data.size() > (1u << 20)) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  std::string head = data.substr(0, head_end);
  // Whatever followed the four-byte separator already belongs to the body and must be kept.
  std::string body = data.substr(head_end + 4);

  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  // For "POST /v1/chat/completions HTTP/1.1" the spaces are at 4 and 25, so the path is the 20
  // characters from position 5.
  auto sp1 = request_line.find(' ');
  auto sp2 = request_line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  out.method = request_line.substr(0, sp1);
  out.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);

  std::size_t content_length = 0;
  bool expect_continue = false;
  // A head with only a request line has no line break left in it; starting at head.size() then
  // skips the header loop.
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Without this header the length stays 0 and the body is taken as empty.
    if (lower_ascii(name) == "content-length") content_length = std::stoul(value);
    if (lower_ascii(name) == "expect" && lower_ascii(value) == "100-continue") expect_continue = true;
    // Has to come after the tests above, since it moves name and value away. Names keep the case
    // they were sent in.
    out.headers.emplace_back(std::move(name), std::move(value));
  }
  // The interim answer goes out only while part of the body is still missing, because a client
  // that sent Expect may be holding it back until it hears this.
  if (interim && expect_continue && body.size() < content_length && !send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
    return false;
  while (body.size() < content_length) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  // Cuts off bytes beyond the declared length; the connection serves a single request, so nothing
  // reads them later.
  body.resize(content_length);
  // Stamped before the JSON is parsed, so parsing time counts towards the configured delay too.
  out.received = std::chrono::steady_clock::now();
  out.body = std::move(body);
  try {
    out.json = Json::parse(out.body);
  } catch (const std::exception&) {
    // A body that is not JSON is no failure here: the request is still answered, and code reading
    // json has to check its type first.
    out.json = nullptr;
  }
  return true;
}

}  // namespace

// ---- replies ----

FakeReply FakeReply::completion(const std::string& content, std::optional<std::string> finish_reason,
                                const std::string& reasoning) {
  Json message = {{"role", "assistant"}, {"content", content}};
  if (!reasoning.empty()) message["reasoning_content"] = reasoning;
  Json body = {{"id", "chatcmpl-fake"},
               {"object", "chat.completion"},
               {"created", 1700000000},
               {"model", "fake-model"},
               {"choices", Json::array({Json{{"index", 0},
                                             {"message", message},
                                             {"finish_reason", finish_reason ? Json(*finish_reason) : Json()}}})},
               {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}};
  return raw(200, body.dump());
}

FakeReply FakeReply::content_parts(const std::vector<std::string>& texts) {
  // Starts from a normal completion and replaces only the content, so the surrounding fields stay
  // the same as in completion(). The "x" never reaches the client.
  Json body = Json::parse(completion("x").body);
  Json parts = Json::array();
  for (const auto& t : texts) parts.push_back(Json{{"type", "text"}, {"text", t}});
  body["choices"][0]["message"]["content"] = std::move(parts);
  return raw(200, body.dump());
}

FakeReply FakeReply::refusal(const std::string& text) {
  Json body = Json::parse(completion("x").body);
  body["choices"][0]["message"]["content"] = nullptr;
  body["choices"][0]["message"]["refusal"] = text;
  return raw(200, body.dump());
}

FakeReply FakeReply::null_content(std::optional<std::string> finish_reason) {
  Json body = Json::parse(completion("x", std::move(finish_reason)).body);
  body["choices"][0]["message"]["content"] = nullptr;
  return raw(200, body.dump());
}

FakeReply FakeReply::error(int status, const std::string& message, const std::string& type, const std::string& code) {
  // An empty code is sent as JSON null, not as an empty string.
  Json body = {{"error", {{"message", message}, {"type", type}, {"code", code.empty() ? Json() : Json(code)}}}};
  return raw(status, body.dump());
}

FakeReply FakeReply::raw(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeReply FakeReply::gzipped(int status, const std::string& body) {
  z_stream z{};
  // Window bits of 15 plus 16 tell zlib to write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib could not start");
  // deflateBound gives the largest possible output size for this stream, so a single deflate call
  // with Z_FINISH can complete. It needs the initialised stream.
  std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status_z = deflate(&z, Z_FINISH);
  // Shrinks the buffer from the upper bound to the bytes actually written.
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked after deflateEnd so that the stream's memory is released before throwing.
  if (status_z != Z_STREAM_END) throw std::runtime_error("zlib could not compress the reply");
  FakeReply r = raw(status, std::move(out));
  r.content_encoding = "gzip";
  return r;
}

FakeReply FakeReply::hang() {
  FakeReply r;
  r.kind = Kind::hang;
  return r;
}

FakeReply FakeReply::drop() {
  FakeReply r;
  r.kind = Kind::drop;
  return r;
}

// ---- recorded requests ----

std::string RecordedRequest::header(const std::string& name) const {
  // The first header with that name wins, whatever its case. An absent header and an empty one
  // both give an empty string.
  for (const auto& [n, v] : headers)
    if (lower_ascii(n) == lower_ascii(name)) return v;
  return {};
}

std::string RecordedRequest::prompt() const {
  if (!json.is_object() || !json.contains("messages") || !json["messages"].is_array() || json["messages"].empty())
    return {};
  const Json& content = json["messages"][0].value("content", Json());
  if (content.is_string()) return content.get<std::string>();
  // Each text part overwrites the one before, so parts "A", an image and "B" give "B", not "AB".
  std::string text;
  if (content.is_array())
    for (const Json& part : content)
      if (part.is_object() && part.value("type", "") == "text" && part.contains("text") && part["text"].is_string())
        text = part["text"].get<std::string>();
  return text;
}

std::vector<std::string> RecordedRequest::image_urls() const {
  std::vector<std::string> urls;
  if (!json.is_object() || !json.contains("messages") || !json["messages"].is_array() || json["messages"].empty())
    return urls;
  const Json& content = json["messages"][0].value("content", Json());
  // Plain string content cannot hold images, so the list stays empty.
  if (!content.is_array()) return urls;
  // Types and keys are checked at each level before access, so a part of another shape is skipped.
  for (const Json& part : content)
    if (part.is_object() && part.value("type", "") == "image_url" && part.contains("image_url") &&
        part["image_url"].is_object() && part["image_url"].contains("url") && part["image_url"]["url"].is_string())
      urls.push_back(part["image_url"]["url"].get<std::string>());
  return urls;
}

// ---- the service ----

FakeAiService::FakeAiService(int port) {
  // SOCK_CLOEXEC keeps the listening socket out of programs this process may launch, which could
  // otherwise hold the port open.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("fake AI service: socket() failed");
  // SO_REUSEADDR allows a fixed port to be bound again soon after a previous run, while old
  // connections linger in TIME_WAIT.
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to loopback only, so other machines cannot connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error(std::string("fake AI service: cannot listen: ") + std::strerror(errno));
  }
  // With port 0 the kernel picks one at bind time, and getsockname is how the real number is
  // learned.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last: the loop needs the listening socket, and a constructor that throws earlier
  // leaves no running thread behind.
  accept_thread_ = std::thread([this] { accept_loop(); });
}

FakeAiService::~FakeAiService() { stop(); }

std::string FakeAiService::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

void FakeAiService::push(FakeReply reply) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void FakeAiService::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  // A call already under way keeps the old handler, because next_reply() works on its own copy.
  handler_ = std::move(handler);
}

void FakeAiService::set_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FakeAiService::set_http(FakeHttp http) {
  std::lock_guard lock(mutex_);
  // Applies to connections whose thread has not yet read the setting; serve() reads it once,
  // before the request.
  http_ = http;
}

void FakeAiService::set_recording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

std::vector<RecordedRequest> FakeAiService::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can inspect it while new requests arrive.
  return requests_;
}

std::size_t FakeAiService::request_count() const {
  std::lock_guard lock(mutex_);
  return request_total_;
}

void FakeAiService::clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  requests_.clear();
  request_total_ = 0;
  // Requests still being answered count towards the new maximum, so it restarts from their number
  // and not from zero. Handler, delay and strict rules survive a clear.
  max_in_flight_ = in_flight_.load();
}

void FakeAiService::stop() {
  {
    std::lock_guard lock(mutex_);
    // Only the first call does the work, so an explicit stop() followed by the destructor is fine.
    if (stopping_) return;
    // Set under the mutex so that a thread about to wait on stop_cv_ either sees the flag or gets
    // the notification.
    stopping_ = true;
  }
  stop_cv_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
  // Joined before the listening socket is closed, so accept4 never runs on a closed descriptor,
  // and no connection is added after this point.
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  std::vector<Connection> connections;
  {
    std::lock_guard lock(mutex_);
    // The list is taken out under the lock but joined without it, since the connection threads
    // need the same mutex to finish.
    connections.swap(connections_);
  }
  for (auto& c : connections) c.thread.join();
}

void FakeAiService::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Taken after accept4 returns, so the blocking wait does not hold up the other threads.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      // A client accepted just as the service stops is closed unanswered.
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      // An interrupted call, or a client that gave up before being accepted, does not end the
      // loop; other errors do.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Only threads that have left serve() are joined, so this hardly waits although the mutex is
      // held. It keeps a long-running server from collecting finished threads.
      if (it->done->load()) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    // Shared between the thread and its list entry, because the entry can move within the vector
    // while the thread still runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections_.push_back({std::thread([this, fd, done] {
                              serve(fd);
                              *done = true;
                            }),
                            done});
  }
}

bool FakeAiService::wait_or_stop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  if (delay.count() <= 0) return !stopping_;
  // wait_for returns the predicate's value, true when stopping, hence the negation: a full wait
  // gives true, an interrupted one false. The predicate also covers spurious wakeups.
  return !stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

void FakeAiService::set_strict(StrictRules rules) {
  std::lock_guard lock(mutex_);
  strict_ = rules;
}

std::optional<FakeReply> FakeAiService::strict_refusal(const RecordedRequest& request) const {
  StrictRules rules;
  {
    std::lock_guard lock(mutex_);
    rules = strict_;
  }
  // With a limit of 1000, a body of 1000 bytes passes and one of 1001 is refused. Size is tested
  // first, so an oversized request gets 413 whatever its parameters.
  if (rules.max_body_bytes > 0 && request.body.size() > rules.max_body_bytes)
    return FakeReply::raw(413,
                          "<html>\r\n<head><title>413 Request Entity Too Large</title></head>\r\n<body>\r\n<center>"
                          "<h1>413 Request Entity Too Large</h1></center>\r\n<hr><center>nginx</center>\r\n</body>"
                          "\r\n</html>\r\n");
  const bool is_object = request.json.is_object();
  // A request with both parameters hears about max_tokens first, and about temperature only once
  // that is gone.
  if (rules.refuse_max_tokens && is_object && request.json.contains("max_tokens"))
    return FakeReply::error(400,
                            "Unsupported parameter: 'max_tokens' is not supported with this model. Use "
                            "'max_completion_tokens' instead.",
                            "invalid_request_error", "unsupported_parameter");
  if (rules.refuse_temperature && is_object && request.json.contains("temperature"))
    return FakeReply::error(400, "Unsupported parameter: 'temperature' is not supported with this model.",
                            "invalid_request_error", "unsupported_parameter");
  return std::nullopt;
}

FakeReply FakeAiService::next_reply(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
      FakeReply reply = std::move(queue_.front());
      // Taken and removed under one lock, so two simultaneous requests cannot get the same queued
      // reply.
      queue_.pop_front();
      return reply;
    }
    handler = handler_;
  }
  // Runs without the mutex, so a slow handler does not block other requests and may itself call
  // methods such as push(). It can run on several threads at once.
  if (handler) return handler(request);
  return FakeReply::completion("OK");
}

// Handles one connection on its own thread and owns fd, which is closed on both ways out.
void FakeAiService::serve(int fd) {
  timeval timeout{10, 0};  // never let a stuck client pin a thread forever
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  FakeHttp http;
  {
    std::lock_guard lock(mutex_);
    http = http_;
  }
  RecordedRequest request;
  // A request that cannot be read is neither counted nor recorded.
  if (!read_request(fd, request, http == FakeHttp::v1_1)) {
    ::close(fd);
    return;
  }
  const int now = ++in_flight_;
  // Raises the maximum without a lock. If another thread changes it first, seen is reloaded: with
  // now at 3, a change from 1 to 2 leads to a retry, while a change to 4 ends the loop.
  for (int seen = max_in_flight_.load(); now > seen && !max_in_flight_.compare_exchange_weak(seen, now);) {
  }
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    // Counted before the reply is chosen, so unknown paths and strict refusals are included.
    ++request_total_;
    if (recording_) requests_.push_back(request);
    delay = delay_;
  }
  FakeReply reply;
  bool html_not_found;
  {
    std::lock_guard lock(mutex_);
    html_not_found = strict_.html_not_found;
  }
  // A web server answers only its own path; the lenient fake takes any prefix.
  const bool known_path =
      html_not_found ? request.path == "/v1/chat/completions" : request.path.ends_with("/chat/completions");
  if (request.method != "POST" || !known_path) {
    reply = html_not_found
                ? FakeReply::raw(404,
                                 "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body>"
                                 "<h1>Not Found</h1><p>The requested URL was not found on this "
                                 "server.</p></body></html>\n")
                : FakeReply::error(404, "Unknown path " + request.path, "invalid_request_error", "not_found");
  } else if (auto refused = strict_refusal(request)) {
    reply = std::move(*refused);
  } else {
    // Reached only by accepted requests, so a wrong path leaves the queue untouched.
    reply = next_reply(request);
  }
  // The delay runs from the request's arrival, as a service answering in
  // that time would.
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - request.received);
  // With a delay of 500 ms and 120 ms already spent, 380 ms remain; if 700 ms were spent, max()
  // makes the wait zero. The reply's own delay then runs in full on top.
  bool alive = wait_or_stop(std::max(delay - spent, std::chrono::milliseconds(0))) && wait_or_stop(reply.delay);
  if (alive && reply.kind == FakeReply::Kind::hang) {
    std::unique_lock lock(mutex_);
    // Holds the connection open and silent until stop() is called; nothing is sent afterwards.
    stop_cv_.wait(lock, [this] { return stopping_; });
    alive = false;
  }
  // Answered once the reply goes out: a client that has it may send its
  // next request before this thread runs again, and that one must not be
  // counted as overlapping this one.
  --in_flight_;
  // A drop reply skips this block and goes straight to the close.
  if (alive && reply.kind == FakeReply::Kind::respond) {
    // Content-Length is the size of the body as sent, so for a gzipped reply it is the compressed
    // size.
    std::string head = std::string(http == FakeHttp::v1_1 ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(reply.status) +
                       " " + reason_phrase(reply.status) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       (reply.content_encoding.empty() ? "" : "\r\nContent-Encoding: " + reply.content_encoding) +
                       "\r\nConnection: close\r\n\r\n";
    // The body is sent only if the head went out. The result is ignored because the connection
    // closes either way.
    send_all(fd, head) && send_all(fd, reply.body);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace penrova::testing
