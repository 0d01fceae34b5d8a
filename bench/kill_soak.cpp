// Kill soak of the grading queue: SIGKILL a grading process at a uniformly
// random moment of a batch, restart it until the batch is finished, and count
// what the kill cost. Run by hand, never by the test command (bench/README.md).
//
//   kill_soak [--trials N] [--papers N] [--concurrency N] [--delay-ms N] [--seed N] [--keep]
//
// Each trial uses a fresh data folder. The grading process is
// queue_crash_child against the standalone fake_ai_server; the restart is the
// same program in its "drain" mode, which sweeps the folder as the
// application does at start and returns once nothing is pending or grading.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

// Measures an undisturbed batch against one fake server, then in each trial kills a grading
// process, restarts it over the same folder and compares the papers queued with the history
// entries found. Children are followed through their standard output, where the words "enqueued"
// and "drained" mark progress. Scans of the folder turn what is left on disk into counts, which
// each trial adds to the shared totals and the final exit code is drawn from. Papers are matched
// by student name throughout, so those names must be unique within a batch.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  int trials = 50;
  int papers = 40;
  int concurrency = 6;
  int delay_ms = 100;
  // Random unless --seed is given; run() prints it so that the draws can be asked for again.
  unsigned seed = std::random_device{}();
  bool keep = false;
};

[[noreturn]] void usage() {
  std::cerr << "usage: kill_soak [--trials N] [--papers N] [--concurrency N] [--delay-ms N] [--seed N] [--keep]\n";
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keep") {
      o.keep = true;
      continue;
    }
    // Every option except --keep takes a value, so one standing last on the line ends in the usage
    // text.
    if (i + 1 >= argc) usage();
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    // The whole word must be a number: "12x" stops at the x and is refused, as is a negative
    // value.
    if (!end || *end != '\0' || value < 0) usage();
    if (arg == "--trials")
      o.trials = static_cast<int>(value);
    else if (arg == "--papers")
      o.papers = static_cast<int>(value);
    else if (arg == "--concurrency")
      o.concurrency = static_cast<int>(value);
    else if (arg == "--delay-ms")
      o.delay_ms = static_cast<int>(value);
    else if (arg == "--seed")
      o.seed = static_cast<unsigned>(value);
    else
      usage();
  }
  return o;
}

/// A started program whose standard output we read through a pipe.
struct Child {
  // In both fields -1 means nothing is held: no process left to reap, no pipe left to close. The
  // helpers below test for it before acting.
  pid_t pid = -1;
  int out = -1;
  std::string text;  // everything read from its output so far
};

Child spawn(const std::vector<std::string>& words) {
  int fds[2];
  // Close-on-exec keeps both ends out of children started later. A stray copy of the write end in
  // another child would hold back the end of file that kill_and_reap waits for. The dup2 action
  // gives this child its own open copy as standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // The argument array needs writable strings, and this copy keeps them alive until the spawn call
  // returns.
  std::vector<std::string> copy = words;
  std::vector<char*> args;
  for (auto& w : copy) args.push_back(w.data());
  args.push_back(nullptr);
  Child c;
  // The error comes back as the return value, not through errno, and args[0] is used as a path
  // without a search of PATH.
  const int rc = posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or its reads would never see end of file after the child
  // exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("could not start " + words[0] + ": " + std::strerror(rc));
  }
  c.out = fds[0];
  return c;
}

/// Reads the child's output until `until` appears in it (with an empty
/// `until`, until it closes its output) or the deadline passes; says whether
/// that happened.
bool read_output(Child& c, const std::string& until, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  // Text from earlier calls counts as well, so a marker that came in the same chunk as a previous
  // one is found without another read.
  const auto arrived = [&] { return until.empty() ? c.out < 0 : c.text.find(until) != std::string::npos; };
  char buf[4096];
  while (c.out >= 0 && !arrived()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{c.out, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // afresh from the fixed end.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(c.out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both close the pipe. Setting out to -1 ends the loop and is
    // also what an empty `until` waits for.
    if (n <= 0) {
      close(c.out);
      c.out = -1;
    } else {
      c.text.append(buf, static_cast<std::size_t>(n));
    }
  }
  return arrived();
}

void finish(Child& c) {
  // Blocks until the process exits, so callers first kill a child that has not reported its end.
  // The reset to -1 makes a second call do nothing.
  if (c.pid > 0) waitpid(c.pid, nullptr, 0);
  c.pid = -1;
  if (c.out >= 0) close(c.out);
  c.out = -1;
}

void kill_and_reap(Child& c) {
  if (c.pid > 0) kill(c.pid, SIGKILL);
  // Reading on after the kill also collects "enqueued" lines still sitting in the pipe, which
  // enqueued_papers needs.
  read_output(c, "", 10s);  // the pipe closes with the process
  finish(c);
}

// ---- what a data folder holds after a trial ----

std::optional<nlohmann::ordered_json> parse_file(const fs::path& path) {
  // A file that cannot be opened and one that does not parse give the same empty result.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    return nlohmann::ordered_json::parse(ss.str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A process killed before it made its folder leaves none: nothing to look at.
std::vector<fs::directory_entry> files_under(const fs::path& dir) {
  std::vector<fs::directory_entry> files;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing; an error ends it with the files found so
  // far.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(*it);
  }
  return files;
}

// Called after the kill and again after the restart with the same set. A file broken both times
// counts once, and one the restart mended or removed still counts.
void note_unreadable_json(const fs::path& dir, std::set<fs::path>& into) {
  for (const auto& e : files_under(dir)) {
    if (e.path().extension() == ".json" && !parse_file(e.path())) into.insert(e.path());
  }
}

/// Temporary files of the atomic writer: ".{name}.tmp-{6 hex digits}".
int count_temp_files(const fs::path& dir) {
  // For example, ".capture_queue.json.tmp-0a1b2c" matches and "capture_queue.json" does not.
  static const std::regex temp_name(R"(^\..+\.tmp-[0-9a-f]{6}$)");
  int n = 0;
  for (const auto& e : files_under(dir)) n += std::regex_match(e.path().filename().string(), temp_name);
  return n;
}

/// History entries per paper, by the student name each paper is filed under.
std::map<std::string, int> entries_per_paper(const fs::path& dir) {
  std::map<std::string, int> n;
  for (const auto& e : files_under(dir / "history")) {
    // files_under descends into subfolders, so the parent check keeps only files directly in
    // history.
    if (e.path().extension() != ".json" || e.path().parent_path() != dir / "history") continue;
    // An entry that does not parse is passed over, so a paper with no other entry counts as lost
    // as well as unreadable.
    if (auto entry = parse_file(e.path()); entry && entry->is_object())
      ++n[entry->value("student_name", std::string())];
  }
  return n;
}

/// Papers the killed process had taken on: those whose enqueue returned, and
/// any the queue file lists (enqueue writes the file before it returns).
std::set<std::string> enqueued_papers(const std::string& output, const fs::path& dir) {
  std::set<std::string> papers;
  std::istringstream lines(output);
  std::string word, id;
  int index = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    // A line holding "enqueued", an id and 7 yields "Student 7", the form compared with
    // student_name in the files. Other lines are ignored.
    if (in >> word >> id >> index && word == "enqueued") papers.insert("Student " + std::to_string(index));
  }
  if (auto queue = parse_file(dir / "capture_queue.json"); queue && queue->is_array()) {
    // The set merges both sources, so a paper that was printed and also listed counts once.
    for (const auto& item : *queue) {
      if (item.is_object()) papers.insert(item.value("student_name", std::string()));
    }
  }
  return papers;
}

// Looks at the queue file as it stands when called, and gives 0 when it is absent or unreadable.
int papers_in_error(const fs::path& dir) {
  int n = 0;
  if (auto queue = parse_file(dir / "capture_queue.json"); queue && queue->is_array()) {
    for (const auto& item : *queue) n += item.is_object() && item.value("status", std::string()) == "error";
  }
  return n;
}

struct Totals {
  // All but errors decide the exit code; errors is only reported.
  int lost = 0, twice = 0, unreadable = 0, temp_left = 0, errors = 0, unfinished = 0;
};

// Owns the fake server and the temporary root for the whole soak. Copying is disabled because two
// copies would signal and reap the same process.
class Soak {
 public:
  explicit Soak(Options o) : o_(o), rng_(o.seed) {
    const fs::path bin = fs::path(PENROVA_BINARY_DIR) / "tests";
    child_ = (bin / "queue_crash_child").string();
    server_ = (bin / "fake_ai_server").string();
    for (const auto& p : {child_, server_}) {
      if (!fs::exists(p)) throw std::runtime_error(p + " is missing: build the tests first");
    }
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/penrova_kill_soak_XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("could not make a temporary folder");
    root_ = tmpl;
  }

  ~Soak() {
    // Covers leaving run() by an exception. After a normal run finish() has already set the pid to
    // -1 and nothing happens here.
    if (fake_.pid > 0) {
      kill(fake_.pid, SIGTERM);
      finish(fake_);
    }
  }
  Soak(const Soak&) = delete;
  Soak& operator=(const Soak&) = delete;

  int run() {
    // Port 0 asks the system for a free port, which the server prints as its first line: "41234\n"
    // gives 41234.
    fake_ = spawn({server_, "--port", "0", "--delay-ms", std::to_string(o_.delay_ms)});
    if (!read_output(fake_, "\n", 10s) || fake_.text.find('\n') == std::string::npos)
      throw std::runtime_error("fake_ai_server did not report its port");
    base_url_ = "http://127.0.0.1:" + fake_.text.substr(0, fake_.text.find('\n')) + "/v1";

    // Has to follow the server's start, since child_words hands base_url_ to each grading process.
    const auto batch = calibrate();
    std::printf("kill_soak: %d trials, %d papers at concurrency %d, fake delay %d ms, seed %u\n", o_.trials, o_.papers,
                o_.concurrency, o_.delay_ms, o_.seed);
    std::printf("a whole batch takes %lld ms; kills fall uniformly in [0, %lld] ms after its first paper\n",
                static_cast<long long>(batch.count()), static_cast<long long>(batch.count()));
    // Both ends are included. The range comes from the measured batch, so the same seed gives the
    // same moments only when that length is the same too.
    std::uniform_int_distribution<long long> moment(0, batch.count());
    Totals total;
    for (int t = 1; t <= o_.trials; ++t) trial(t, std::chrono::milliseconds(moment(rng_)), total);

    kill(fake_.pid, SIGTERM);
    finish(fake_);
    std::printf("\nover %d trials:\n", o_.trials);
    std::printf("  papers lost:                %d\n", total.lost);
    std::printf("  papers graded twice:        %d\n", total.twice);
    std::printf("  unreadable files:           %d\n", total.unreadable);
    std::printf("  temporary files left:       %d\n", total.temp_left);
    std::printf("  (papers in error: %d, restarts that did not finish: %d)\n", total.errors, total.unfinished);
    // The root goes only when no trial folder was kept.
    if (!o_.keep && kept_ == 0)
      fs::remove_all(root_);
    else
      std::printf("trial folders kept under %s\n", root_.c_str());
    const bool clean = total.lost + total.twice + total.unreadable + total.temp_left + total.unfinished == 0;
    return clean ? 0 : 1;
  }

 private:
  std::vector<std::string> child_words(const fs::path& dir, int papers, const std::string& mode) const {
    std::vector<std::string> w = {child_, dir.string(), base_url_, std::to_string(papers),
                                  std::to_string(o_.concurrency)};
    // Without a mode the word is left out altogether, which is how trial() starts the process it
    // will kill.
    if (!mode.empty()) w.push_back(mode);
    return w;
  }

  /// How long a whole batch takes, first paper queued to drained (the median of three).
  std::chrono::milliseconds calibrate() {
    std::vector<std::chrono::milliseconds> runs;
    for (int i = 0; i < 3; ++i) {
      const fs::path dir = root_ / ("calibrate_" + std::to_string(i));
      Child c = spawn(child_words(dir, o_.papers, "drain"));
      // The clock starts at the same marker trial() waits for, so process start-up is left out of
      // both.
      const bool began = read_output(c, "enqueued", 60s);
      const auto t0 = Clock::now();
      // With no first paper there is no point in the five-minute wait, so `began` cuts it short.
      const bool drained = began && read_output(c, "drained", 300s);
      runs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0));
      // The kill must come before finish(), which would otherwise wait for ever on a hung process.
      if (!drained) kill(c.pid, SIGKILL);
      finish(c);
      if (!drained) throw std::runtime_error("a batch without kills did not finish: " + dir.string());
      fs::remove_all(dir);
    }
    std::sort(runs.begin(), runs.end());
    // The middle of three sorted times: 900, 950 and 1400 ms give 950, so one slow run does not
    // stretch the range of kills.
    return runs[1];
  }

  // The order matters: kill, record what was queued and what is damaged, restart over the same
  // folder, then look again.
  void trial(int number, std::chrono::milliseconds at, Totals& total) {
    const fs::path dir = root_ / ("trial_" + std::to_string(number));
    Child killed = spawn(child_words(dir, o_.papers, ""));
    read_output(killed, "enqueued", 60s);  // the batch begins with its first paper
    std::this_thread::sleep_for(at);
    kill_and_reap(killed);

    // Taken before the restart, which works on the same folder and can change the queue file.
    const std::set<std::string> enqueued = enqueued_papers(killed.text, dir);
    std::set<fs::path> unreadable;
    note_unreadable_json(dir, unreadable);
    // Only printed; temporary files count against the trial only if they outlast the restart.
    const int temp_after_kill = count_temp_files(dir);

    // Zero papers, so the restart has only the killed batch to complete.
    Child restart = spawn(child_words(dir, 0, "drain"));
    const bool finished = read_output(restart, "drained", 300s);
    if (!finished) kill(restart.pid, SIGKILL);
    finish(restart);

    note_unreadable_json(dir, unreadable);
    const int temp_left = count_temp_files(dir);
    const std::map<std::string, int> entries = entries_per_paper(dir);
    int lost = 0, twice = 0;
    // With Students 0, 1 and 2 queued and entries {0: 1, 1: 2}, Student 2 is lost and Student 1 is
    // graded twice. Entries for names outside the queued set are not looked at.
    for (const auto& paper : enqueued) {
      auto it = entries.find(paper);
      lost += it == entries.end();
      twice += it != entries.end() && it->second > 1;
    }
    const int errors = papers_in_error(dir);
    total.lost += lost;
    total.twice += twice;
    total.unreadable += static_cast<int>(unreadable.size());
    total.temp_left += temp_left;
    total.errors += errors;
    total.unfinished += !finished;

    const bool clean = lost + twice + static_cast<int>(unreadable.size()) + temp_left == 0 && finished;
    std::printf(
        "trial %2d: killed at %5lld ms with %2zu papers queued (%d temp files); lost %d, twice %d, unreadable %zu, "
        "temp left %d, in error %d%s\n",
        number, static_cast<long long>(at.count()), enqueued.size(), temp_after_kill, lost, twice, unreadable.size(),
        temp_left, errors, finished ? "" : ", THE RESTART DID NOT FINISH");
    for (const auto& p : unreadable) std::printf("          unreadable: %s\n", p.c_str());
    // Shows each trial as it ends even when the output goes to a file or pipe, where it would be
    // buffered.
    std::fflush(stdout);
    // A trial with damage keeps its folder even without --keep, and kept_ then stops run() from
    // deleting the root.
    if (clean && !o_.keep)
      fs::remove_all(dir);
    else
      ++kept_;
  }

  Options o_;
  std::mt19937 rng_;
  std::string child_, server_, base_url_;
  fs::path root_;
  Child fake_;
  int kept_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 0 for no damage, 1 for damage or an unfinished restart, 2 when the soak could not
  // be carried out. Catching here also lets the Soak destructor stop the server.
  try {
    Soak soak(parse_options(argc, argv));
    return soak.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kill_soak: %s\n", e.what());
    return 2;
  }
}
