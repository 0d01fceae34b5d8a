/*
 * Carries out file, process, library and memory work through the native calls of Windows or POSIX,
 * with the branch chosen at compile time. Saving is split in two: write_new_file_synced refuses a
 * name that exists, and replace_file puts one file in another's place. The two copy functions
 * differ in how they treat links, and both set the times last, since writing content would move
 * them. The writing and copying functions report failure by throwing, a listing that cannot start
 * is empty, and the process, library and random functions return false or null. On POSIX the error
 * number is taken from errno, so it must be read or saved before another call can change it.
 */
#include "penrova/foundation/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "penrova/foundation/paths.h"

#ifdef _WIN32
#include <io.h>
#include <sys/utime.h>
#include <windows.h>
// after windows.h
#include <bcrypt.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace penrova::platform {
namespace fs = std::filesystem;

fs::path home_dir() {
#ifdef _WIN32
  // The test of the first character treats a variable set to nothing like an unset one, so it
  // cannot yield an empty path.
  if (const char* p = std::getenv("USERPROFILE"); p && *p) return utf8_to_path(p);
#else
  if (const char* p = std::getenv("HOME"); p && *p) return utf8_to_path(p);
#endif
  // With no usable variable the result depends on where the process was started.
  return fs::current_path();
}

fs::path default_app_dir() {
#ifdef _WIN32
  if (const char* p = std::getenv("APPDATA"); p && *p) return utf8_to_path(p) / "Penrova";
  return home_dir() / "Penrova";
#else
  return home_dir() / ".penrova";
#endif
}

#ifdef _WIN32
// The last parameter is unused here: no security attributes are passed, so the file takes its
// access rights from the folder's defaults.
void write_new_file_synced(const fs::path& path, std::string_view bytes, bool) {
  // A share mode of 0 keeps others from opening the file until the handle is closed, and
  // CREATE_NEW fails rather than truncate an existing file.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("could not create the file");
  DWORD written = 0;
  // The chain stops at the first failure, so only a complete write is flushed and a short one
  // counts as failed. The result is held in `ok` so that the handle is closed before anything is
  // thrown.
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("could not write the file (is the disk full?)");
}

void replace_file(const fs::path& from, const fs::path& to) {
  // The write-through flag makes the call return only once the move has reached the disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw std::runtime_error("could not replace the file");
}

void make_owner_only(const fs::path&) {}
#else
void write_new_file_synced(const fs::path& path, std::string_view bytes, bool owner_only) {
  // The mode is given at creation, so a private file is not readable by others even for a moment.
  // O_EXCL makes an existing name an error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "could not create the file");
  if (owner_only) ::fchmod(fd, 0600);  // umask may not widen it, but be explicit
  std::size_t done = 0;
  // write may take fewer bytes than offered. If 4 of 10 are taken, `done` becomes 4 and the next
  // call offers the remaining 6. A signal before any byte is written gives EINTR and is simply
  // retried; empty input skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), "could not write the file");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "could not flush the file");
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "could not close the file");
}

void replace_file(const fs::path& from, const fs::path& to) {
  // rename swaps the name atomically, but only within one file system; across two it fails and
  // this throws.
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "could not replace the file");
}

void make_owner_only(const fs::path& path) { ::chmod(path.c_str(), 0600); }
#endif

void create_private_folder(const fs::path& path) {
  // A bare name such as "data" has no parent part, so there is nothing to create before it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
#ifdef _WIN32
  fs::create_directories(path);
#else
  // mkdir sets the mode as the folder is made, leaving no moment with wider access. EEXIST is
  // accepted here because an existing folder is fine.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw fs::filesystem_error("could not create the folder", path, std::error_code(errno, std::generic_category()));
  // EEXIST is also what mkdir reports when the name belongs to a file, so the kind is checked
  // separately.
  if (!fs::is_directory(path))
    throw fs::filesystem_error("could not create the folder", path, std::make_error_code(std::errc::not_a_directory));
#endif
}

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  std::error_code ec;
  // The error code is ignored, so a target that cannot take these permission bits does not make
  // the copy fail.
  fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace, ec);
  // Copied as the file system's own time value: a round trip through seconds
  // as a double loses the last nanoseconds, and a backup copy a hair older
  // than its source would be copied again on every run.
  copy_modification_time(from, to);
}

#ifndef _WIN32
namespace {
// Closes a descriptor on every way out of the copy.
struct Fd {
  // A negative value means there is nothing to close.
  int value = -1;
  explicit Fd(int v) : value(v) {}
  // A copy would close the same descriptor twice, the second time perhaps after the number had
  // been given to another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (value >= 0) ::close(value);
  }
};

// Reads errno, so call it directly after the open that failed.
[[noreturn]] void refuse_open(const fs::path& path) {
  // ELOOP: the last part is a link; ENOTDIR: a folder on the way is a link or a file.
  if (errno == ELOOP || errno == ENOTDIR) throw LinkRefused("not a plain file: " + path_to_utf8(path));
  throw std::system_error(errno, std::generic_category(), "open " + path_to_utf8(path));
}
}  // namespace

// Walks down one part at a time, opening each relative to the descriptor of the folder before it.
// For "a/b/c.txt" it opens a, then b inside a, then c.txt inside b, so renaming a folder already
// passed cannot redirect the walk.
void copy_file_no_follow(const fs::path& root, const fs::path& relative, const fs::path& to) {
  // The flag covers the last part of `root` as well: a root that is itself a link is refused.
  Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.value < 0) refuse_open(root);
  std::vector<fs::path> parts(relative.begin(), relative.end());
  // Without this check, back() below would be called on an empty vector.
  if (parts.empty()) throw LinkRefused("not a plain file: " + path_to_utf8(root));
  // Stops before the last part, which is the file and is opened without O_DIRECTORY.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(dir.value, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.value < 0) refuse_open(root / relative);
    // After the swap `next` holds the previous folder and closes it at the end of this pass, so
    // the depth of the path does not use up descriptors.
    std::swap(dir.value, next.value);
  }
  // O_NONBLOCK lets the open of a fifo without a writer return at once, so that the kind check
  // below can refuse it.
  Fd in(::openat(dir.value, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.value < 0) refuse_open(root / relative);
  struct stat st;
  // Asks the open descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(in.value, &st) != 0) throw std::system_error(errno, std::generic_category(), "stat");
  // A fifo or device would block or never end; only plain files are copied.
  if (!S_ISREG(st.st_mode)) throw LinkRefused("not a plain file: " + path_to_utf8(root / relative));
  // `to` must not exist yet. The umask may remove bits from this mode, which is why fchmod sets
  // them again after the content is written.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (out.value < 0) throw std::system_error(errno, std::generic_category(), "create " + path_to_utf8(to));
  std::vector<char> buffer(1 << 16);
  // Each block is written out completely before the next read; a read of 0 bytes is the end of the
  // file.
  for (;;) {
    const ssize_t n = ::read(in.value, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.value, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw std::system_error(errno, std::generic_category(), "write");
      done += w;
    }
  }
  ::fchmod(out.value, st.st_mode & 07777);
  // Set after the last write, because a later one would move the modification time again.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.value, times) != 0) throw std::system_error(errno, std::generic_category(), "set time");
  // Closed by hand because the destructor cannot report a failure. The value becomes -1 on both
  // paths, so the destructor does not close the number again.
  if (::close(out.value) != 0) {
    out.value = -1;
    throw std::system_error(errno, std::generic_category(), "close");
  }
  out.value = -1;
}
#else
// Checks every prefix below `root`: for a\b, first root\a and then root\a\b. symlink_status looks
// at the entry itself, where status would look at what it points to.
void copy_file_no_follow(const fs::path& root, const fs::path& relative, const fs::path& to) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    if (fs::is_symlink(fs::symlink_status(at))) throw LinkRefused("not a plain file: " + path_to_utf8(at));
  }
  if (!fs::is_regular_file(fs::symlink_status(at))) throw LinkRefused("not a plain file: " + path_to_utf8(at));
  copy_file_with_times(at, to);
}
#endif

void copy_modification_time(const fs::path& from, const fs::path& to) {
  fs::last_write_time(to, fs::last_write_time(from));
}

// Windows gives whole seconds here, POSIX adds the fraction. A double near 1.7e9 has steps of
// about 0.24 microseconds, so use FileStamp or copy_modification_time where exact equality
// matters.
double modification_time(const fs::path& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(path.c_str(), &st) != 0) throw std::runtime_error("could not read the file's time");
  return static_cast<double>(st.st_mtime);
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "stat");
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
#endif
}

void set_modification_time(const fs::path& path, double epoch_seconds) {
#ifdef _WIN32
  struct __utimbuf64 times;
  times.actime = static_cast<__time64_t>(epoch_seconds);
  times.modtime = static_cast<__time64_t>(epoch_seconds);
  _wutime64(path.c_str(), &times);
#else
  struct timespec times[2];
  // The cast drops the fraction, which the next line turns into nanoseconds: 10.25 becomes 10 and
  // 250000000.
  times[0].tv_sec = static_cast<time_t>(epoch_seconds);
  times[0].tv_nsec = static_cast<long>((epoch_seconds - static_cast<double>(times[0].tv_sec)) * 1e9);
  // The access time gets the same value as the modification time.
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::system_error(errno, std::generic_category(), "could not set the file's time");
#endif
}

#ifdef _WIN32
std::vector<FolderFile> list_folder_files(const fs::path& dir) {
  std::vector<FolderFile> files;
  // One handle on the folder gives names, sizes, times and file indexes in
  // large batches; opening each file for its index would cost a call per file.
  HANDLE h = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return files;
  BY_HANDLE_FILE_INFORMATION folder_info{};
  // If the serial cannot be read, 0 stands in for it, and files in this listing are told apart by
  // their file index alone.
  const std::uint64_t volume = GetFileInformationByHandle(h, &folder_info) ? folder_info.dwVolumeSerialNumber : 0;
  std::vector<LONGLONG> buffer(8192);  // 64 KB, aligned as the records need
  const DWORD buffer_bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  // The first call starts at the beginning of the folder; later calls must use the other class to
  // continue, or the same batch would return forever.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(h, kind, buffer.data(), buffer_bytes)) {
    kind = FileIdBothDirectoryInfo;
    auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      if (!(info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // FileNameLength counts bytes and the name has no terminator, so 12 bytes make 6
        // characters.
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
        FileStamp stamp;
        stamp.identity = {volume, static_cast<std::uint64_t>(info->FileId.QuadPart)};
        stamp.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
        stamp.modified = info->LastWriteTime.QuadPart;
        stamp.changed = info->ChangeTime.QuadPart;
        files.push_back({path_to_utf8(fs::path(name)), stamp});
      }
      // Records vary in length with their names, so each gives the byte distance to the next, and
      // 0 marks the last one in the batch.
      if (info->NextEntryOffset == 0) break;
      record += info->NextEntryOffset;
    }
  }
  CloseHandle(h);
  return files;
}
#else
namespace {
// 2 s and 5 ns become 2000000005. The 64-bit result has room for dates until the year 2262.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}
}  // namespace

std::vector<FolderFile> list_folder_files(const fs::path& dir) {
  std::vector<FolderFile> files;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return files;
  // This descriptor belongs to `folder` and is closed by closedir, so it must not be closed
  // separately.
  const int folder_fd = ::dirfd(folder);
  // "." and ".." are folders and drop out at the S_ISREG check. The flag 0 follows links, so a
  // link to a file is listed under its own name with the target's stamp.
  while (const dirent* item = ::readdir(folder)) {
    struct stat st;
    // Relative to the open folder: no path joins, and the folder cannot be
    // swapped underneath between the name and its stat.
    if (::fstatat(folder_fd, item->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    FileStamp stamp;
    stamp.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    stamp.size = static_cast<std::uint64_t>(st.st_size);
#ifdef __APPLE__
    stamp.modified = nanoseconds(st.st_mtimespec);
    stamp.changed = nanoseconds(st.st_ctimespec);
#else
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
#endif
    files.push_back({item->d_name, stamp});
  }
  ::closedir(folder);
  return files;
}
#endif

namespace {
#ifndef _WIN32
// Runs a desktop helper without a shell, so the argument can never be read as a command.
bool spawn_detached(const char* program, const std::string& argument) {
  // Forks twice: the first child exits at once and is reaped below, while the second is handed to
  // the system to reap. The caller neither waits for the helper nor leaves a zombie. If exec
  // fails, the second child also reaches _exit, which skips the parent's exit handlers.
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::fork() == 0) {
      ::execlp(program, program, argument.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // True means only that the first fork worked, not that the helper was found or opened anything.
  return true;
}
#endif
}  // namespace

bool open_folder(const fs::path& folder) {
#ifdef _WIN32
  // ShellExecuteW returns a number dressed as a handle, and values above 32 mean success.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
         32;
#elif defined(__APPLE__)
  return spawn_detached("open", path_to_utf8(folder));
#else
  return spawn_detached("xdg-open", path_to_utf8(folder));
#endif
}

bool open_url(std::string_view url) {
  const std::string u(url);
  if (!(u.starts_with("https://") || u.starts_with("http://"))) return false;
#ifdef _WIN32
  const std::wstring w(u.begin(), u.end());
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
#elif defined(__APPLE__)
  return spawn_detached("open", u);
#else
  return spawn_detached("xdg-open", u);
#endif
}

fs::path executable_path() {
#ifdef _WIN32
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // `n` is the length without the terminator; on failure it is 0, which gives an empty path.
  buf.resize(n);
  return fs::path(buf);
#else
  std::error_code ec;
  // Systems without this /proc entry get an empty path instead of an exception.
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
#endif
}

void* load_library(const fs::path& library, std::string& error) {
#ifdef _WIN32
  void* module = reinterpret_cast<void*>(LoadLibraryW(library.c_str()));
  if (!module) error = "could not load " + path_to_utf8(library);
#else
  // RTLD_NOW makes unresolved functions fail here rather than at their first use, and RTLD_LOCAL
  // keeps the library's symbols from satisfying those of libraries loaded later.
  void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // Reading the message also clears it, so it is fetched once and kept.
    const char* why = ::dlerror();
    error = why ? why : ("could not load " + path_to_utf8(library));
  }
#endif
  return module;
}

void* library_symbol(void* library, const char* symbol) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
#else
  return ::dlsym(library, symbol);
#endif
}

// `out` is left untouched when the library does not load, and becomes null when only the symbol is
// missing. In the second case the library stays loaded.
bool load_library_symbol(const fs::path& library, const char* symbol, void*& out, std::string& error) {
  void* module = load_library(library, error);
  if (!module) return false;
  out = library_symbol(module, symbol);
  if (!out) {
    error = std::string("the library has no ") + symbol;
    return false;
  }
  return true;
}

bool has_console() {
#ifdef _WIN32
  return GetConsoleWindow() != nullptr;
#else
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
#endif
}

void show_native_error_box(std::string_view title, std::string_view text) {
#ifdef _WIN32
  auto widen = [](std::string_view s) {
    // The first call only measures and the second fills the buffer. The length is passed
    // explicitly, so the view needs no terminator.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
  };
  // The widened strings are temporaries that live until the call returns, which keeps both
  // pointers valid.
  MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), 0x10);
#else
  // No toolkit-free native box exists here; the caller falls back to the
  // toolkit's message box, which main() provides.
  (void)title;
  (void)text;
#endif
}

bool video_device_may_exist(int index) {
#if defined(__linux__)
  std::error_code ec;
  // A negative index stops before a path is built, and a failed lookup counts as not there instead
  // of throwing.
  return index >= 0 && fs::exists("/dev/video" + std::to_string(index), ec);
#else
  (void)index;
  return true;
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void limit_retained_memory() {
#if defined(__GLIBC__)
  constexpr int BOUND = 1 << 20;
  // Setting either fixes both, so neither grows with what is freed.
  mallopt(M_MMAP_THRESHOLD, BOUND);
  mallopt(M_TRIM_THRESHOLD, BOUND);
#endif
}

// On false, part of `out` may already be filled, so the buffer must not be used. Asking for 0
// bytes succeeds at once.
bool secure_random(std::uint8_t* out, std::size_t n) {
#ifdef _WIN32
  while (n > 0) {
    // Pieces of at most 1 MB keep the cast from cutting off a large size; 3 MB takes three passes.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 20));
    if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    out += chunk;
    n -= chunk;
  }
  return true;
#else
  // The kernel's generator, as OpenSSL seeds itself from it, without setting up
  // a generator of our own (which costs more than a whole page's layout).
  while (n > 0) {
    // May give fewer bytes than asked, so the loop moves on by what arrived. With flags 0 it waits
    // until the kernel's generator is ready.
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
#endif
}

}  // namespace penrova::platform
