// A local stand-in for an OpenAI-compatible vision service that answers
// plausibly on its own, so the application can be pointed at it through the
// "custom" provider (base URL http://127.0.0.1:{port}/v1) and used end to end.
//
//   fake_ai_server [--port N] [--delay-ms N] [--strict] [--max-body-bytes N] [--http 1.0|1.1]
//
// --port 0 (the default) picks a free port; the chosen port is printed as the
// first line on stdout. --strict refuses temperature and max_tokens and sends
// HTML 404 pages, as the stricter hosted services do; --max-body-bytes makes
// larger requests fail with 413; --http 1.0 answers as an HTTP/1.0 server
// (no "100 Continue" to an Expect header), 1.1 (the default) as HTTP/1.1.
// Runs until interrupted (SIGINT or SIGTERM).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes/lib/fake_ai_service.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

int parse_number(const char* text, const char* option) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || value < 0 || value > 65535 * 1000L) {
    std::cerr << "fake_ai_server: bad value for " << option << ": " << text << "\n";
    std::exit(2);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int delay_ms = 0;
  penrova::testing::StrictRules strict;
  penrova::testing::FakeHttp http = penrova::testing::FakeHttp::v1_1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--port" || arg == "--delay-ms") && i + 1 < argc) {
      (arg == "--port" ? port : delay_ms) = parse_number(argv[++i], arg.c_str());
    } else if (arg == "--max-body-bytes" && i + 1 < argc) {
      strict.max_body_bytes = static_cast<std::size_t>(parse_number(argv[++i], arg.c_str()));
    } else if (arg == "--http" && i + 1 < argc) {
      const std::string version = argv[++i];
      if (version != "1.0" && version != "1.1") {
        std::cerr << "fake_ai_server: --http takes 1.0 or 1.1\n";
        return 2;
      }
      http = version == "1.0" ? penrova::testing::FakeHttp::v1_0 : penrova::testing::FakeHttp::v1_1;
    } else if (arg == "--strict") {
      strict.refuse_temperature = strict.refuse_max_tokens = strict.html_not_found = true;
    } else {
      std::cerr << "usage: fake_ai_server [--port N] [--delay-ms N] [--strict] [--max-body-bytes N] [--http 1.0|1.1]\n";
      return 2;
    }
  }
  if (port > 65535) {
    std::cerr << "fake_ai_server: port out of range\n";
    return 2;
  }

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);  // the service's threads never take the signals

  penrova::testing::FakeAiService service(port);
  service.set_delay(std::chrono::milliseconds(delay_ms));
  service.set_recording(false);
  service.set_strict(strict);
  service.set_http(http);
  service.set_handler([](const penrova::testing::RecordedRequest& request) {
    return penrova::testing::FakeReply::completion(penrova::testing::plausible_answer(request));
  });
  std::cout << service.port() << std::endl;

  pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
  while (!g_stop) pause();
  service.stop();
  return 0;
}
