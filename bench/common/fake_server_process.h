// The standalone fake AI server (tests/fake_ai_server) in its own process,
// like a real remote service, for the benchmarks that talk to one.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the server
// inherits this process's environment.
extern char** environ;

namespace penrova::bench {

// Owns one server process from construction to destruction. The constructor returns only after the
// server has printed its port, so base_url() is usable at once. Copying is deleted because two
// owners would signal and reap the same pid.
class FakeServerProcess {
 public:
  /// `options` are the server's own (e.g. {"--delay-ms", "250", "--http", "1.0"}).
  explicit FakeServerProcess(const std::vector<std::string>& options) {
    const std::string exe = std::string(PENROVA_BINARY_DIR) + "/tests/fake_ai_server";
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> words = {exe};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> args;
    // args points into the strings of words, so words must not change between here and the spawn.
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read loop below sees end of file if the server exits
    // before printing a newline, rather than blocking.
    close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + exe + " (build the fake_ai_server target)");
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    port_ = std::atoi(line.c_str());
    // atoi gives 0 for an empty or non-numeric line, so this also catches a server that ended
    // without output.
    if (port_ <= 0) throw std::runtime_error("fake_ai_server printed no port");
  }
  ~FakeServerProcess() {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so none is left as a zombie when a benchmark starts several servers in
    // turn.
    waitpid(pid_, &status, 0);
  }
  FakeServerProcess(const FakeServerProcess&) = delete;
  FakeServerProcess& operator=(const FakeServerProcess&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace penrova::bench
