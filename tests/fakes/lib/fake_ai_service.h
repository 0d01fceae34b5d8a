// A local stand-in for an OpenAI-compatible chat-completions service, speaking
// the real wire protocol (HTTP/1.1, JSON bodies) on 127.0.0.1 at an ephemeral
// port. Scripted replies or a handler decide each answer; every request is
// recorded so tests can assert on exactly what was sent. It owns its sockets
// so it can fail the way real services do: a reply that never comes, a
// connection closed before any byte of the reply.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova::testing {

/// One answer of the fake service.
struct FakeReply {
  enum class Kind {
    respond,  // send status + body
    hang,     // never answer (until the service stops), for timeouts
    drop,     // close the connection without answering
  };
  Kind kind = Kind::respond;
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before answering (interrupted when the service stops)
  std::string content_encoding;        // sent as Content-Encoding when set; `body` is then already encoded

  /// A chat.completion reply. `finish_reason` nullopt sends null; `reasoning` empty omits reasoning_content.
  static FakeReply completion(const std::string& content, std::optional<std::string> finish_reason = "stop",
                              const std::string& reasoning = "");
  /// A completion whose content is a list of text parts, as some servers send it.
  static FakeReply content_parts(const std::vector<std::string>& texts);
  /// A completion in which the model declines: null content and a `refusal`.
  static FakeReply refusal(const std::string& text);
  /// A completion whose message content is JSON null.
  static FakeReply null_content(std::optional<std::string> finish_reason = "stop");
  /// {"error": {"message", "type", "code"}} with the given status.
  static FakeReply error(int status, const std::string& message, const std::string& type = "invalid_request_error",
                         const std::string& code = "");
  /// A raw body with any status (e.g. a reply without choices).
  static FakeReply raw(int status, std::string body);
  /// `body` sent gzip-compressed with Content-Encoding: gzip, as a proxy may send it.
  static FakeReply gzipped(int status, const std::string& body);
  static FakeReply hang();
  static FakeReply drop();
};

/// What the service received.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Json json;  // the parsed body (null when it was not JSON)
  /// When its last byte arrived: the service's delay counts from here, so
  /// the fake's own reading of a large body is part of its latency.
  std::chrono::steady_clock::time_point received{};

  std::string header(const std::string& name) const;
  /// The prompt text: the text content, or the last "text" part of the first message.
  std::string prompt() const;
  /// The image data URLs of the first message, in order.
  std::vector<std::string> image_urls() const;
};

/// How the stricter real servers refuse requests. Checked before any queued
/// reply or handler, so a refused request consumes none of them.
struct StrictRules {
  bool refuse_temperature = false;  // 400 naming the parameter whenever temperature is sent
  bool refuse_max_tokens = false;   // 400 asking for max_completion_tokens whenever max_tokens is sent
  std::size_t max_body_bytes = 0;   // 413 (an HTML page, as a proxy sends it) above this size; 0: any size
  bool html_not_found = false;      // any path but /v1/chat/completions gets a web server's HTML 404 page
};

/// Which HTTP the fake speaks. 1.1 answers `Expect: 100-continue` with an
/// interim "100 Continue"; 1.0 knows no interim answers, as many small
/// servers and proxies, so a client that waits for one waits in vain.
enum class FakeHttp { v1_0, v1_1 };

class FakeAiService {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  /// Starts listening on 127.0.0.1 at an ephemeral port (or `port`).
  explicit FakeAiService(int port = 0);
  ~FakeAiService();
  FakeAiService(const FakeAiService&) = delete;
  FakeAiService& operator=(const FakeAiService&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:{port}/v1", the base URL to point the client at.
  std::string base_url() const;

  /// Queued replies are used first, in order; then the handler; then a plain "OK" completion.
  void push(FakeReply reply);
  void set_handler(Handler handler);
  void set_strict(StrictRules rules);
  /// Extra delay before every reply (the standalone server's --delay-ms).
  void set_delay(std::chrono::milliseconds delay);
  void set_http(FakeHttp http);
  /// Whether requests are kept for requests() (on by default; a long-running
  /// standalone server turns it off so page images don't pile up).
  void set_recording(bool on);

  std::vector<RecordedRequest> requests() const;
  /// Requests received since the last clear() (counted also when not recording).
  std::size_t request_count() const;
  /// The largest number of requests that were being answered at the same
  /// moment (from arrival until the reply goes out).
  int max_in_flight() const { return max_in_flight_.load(); }
  void clear();

  /// Releases hung replies and stops the server (also done by the destructor).
  void stop();

 private:
  FakeReply next_reply(const RecordedRequest& request);
  std::optional<FakeReply> strict_refusal(const RecordedRequest& request) const;
  bool wait_or_stop(std::chrono::milliseconds delay);  // false when stopping
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread accept_thread_;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Connection> connections_;  // guarded by mutex_; finished ones are reaped on accept

  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::deque<FakeReply> queue_;
  Handler handler_;
  StrictRules strict_;
  std::chrono::milliseconds delay_{0};
  FakeHttp http_ = FakeHttp::v1_1;
  std::vector<RecordedRequest> requests_;
  std::size_t request_total_ = 0;
  bool recording_ = true;
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_in_flight_{0};
};

/// A plausible answer to any request the application sends, decided from its
/// prompt: a transcription for an image, identity lines for a header read, a
/// grading object using the criterion names and maxima (or the answer-key
/// questions) found in the prompt. Used by the standalone fake server.
std::string plausible_answer(const RecordedRequest& request);

}  // namespace penrova::testing
