// The one place for calls that differ between Windows and other systems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace penrova::platform {

/// The user's home folder.
std::filesystem::path home_dir();

/// The per-user application directory: %APPDATA%\Penrova on Windows (home
/// folder when APPDATA is unset), ~/.penrova elsewhere.
std::filesystem::path default_app_dir();

/// Creates `path` (which must not exist yet), writes `bytes`, flushes them to
/// disk. owner_only creates it with mode 0600 before writing. Throws on failure.
void write_new_file_synced(const std::filesystem::path& path, std::string_view bytes, bool owner_only);

/// Renames `from` over `to`, replacing it in one step.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Creates a folder that only its owner may open (mode 0700 on POSIX; on
/// Windows the per-user folder's own permissions apply), with any missing
/// parents made as usual. An existing folder is left as it is. Throws
/// std::filesystem::filesystem_error.
void create_private_folder(const std::filesystem::path& path);

/// Restricts an existing file to its owner (no-op where unsupported).
void make_owner_only(const std::filesystem::path& path);

/// Copies a file with its modification time and permission bits.
void copy_file_with_times(const std::filesystem::path& from, const std::filesystem::path& to);

/// Copies `root / relative` to `to` like copy_file_with_times, but follows no
/// symbolic link below `root`: the file and every folder on the way are opened
/// as themselves, so a link swapped in after the caller looked is refused
/// rather than copied through. Throws LinkRefused for a link (or anything that
/// is not a plain file) and std::system_error for other failures. Without
/// such opens (Windows) it checks each step and copies.
struct LinkRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
void copy_file_no_follow(const std::filesystem::path& root, const std::filesystem::path& relative,
                         const std::filesystem::path& to);

/// Gives `to` exactly the modification time of `from` (no rounding).
void copy_modification_time(const std::filesystem::path& from, const std::filesystem::path& to);

/// Sets a file's modification time (seconds since the epoch).
void set_modification_time(const std::filesystem::path& path, double epoch_seconds);
double modification_time(const std::filesystem::path& path);

/// Which file a name points at: device and inode on POSIX, volume serial and
/// file index on Windows. A file replaced by a rename gets a new identity
/// even when its size and times are copied.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// What tells one version of a file from another without reading it. The
/// times are in the system's own units: compare them, don't convert them.
/// `changed` is the status-change time, which no program can set back, so an
/// in-place rewrite that restores the modification time is still seen.
struct FileStamp {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

struct FolderFile {
  std::string name;  // file name only, UTF-8
  FileStamp stamp;
};

/// The regular files directly inside `dir` (links followed), in no particular
/// order, each with its stamp, read in one pass over the folder where the
/// system allows it. Files that vanish while being listed are left out; a
/// folder that cannot be listed gives an empty list.
std::vector<FolderFile> list_folder_files(const std::filesystem::path& dir);

/// Opens a folder in the file manager / an address in the browser (best effort).
bool open_folder(const std::filesystem::path& folder);
bool open_url(std::string_view url);

/// The running program's own file.
std::filesystem::path executable_path();

/// Loads a shared library (kept loaded for the life of the process): a path,
/// or a bare file name looked up where the system looks for libraries. On
/// failure returns nullptr with a description in `error`.
void* load_library(const std::filesystem::path& library, std::string& error);

/// A symbol of a library load_library returned, or nullptr.
void* library_symbol(void* library, const char* symbol);

/// load_library and library_symbol for one symbol. On failure returns false
/// with a description in `error`.
bool load_library_symbol(const std::filesystem::path& library, const char* symbol, void*& out, std::string& error);

/// Fills `out` with `n` bytes from the system's secure random source (Linux:
/// getrandom; Windows: BCryptGenRandom). False when the source fails.
bool secure_random(std::uint8_t* out, std::size_t n);

/// Whether standard input and output are attached to an interactive console.
bool has_console();

/// Shows a native error box without an owner window (best effort).
void show_native_error_box(std::string_view title, std::string_view text);

/// False when the system can tell that video device `index` is not there
/// (Linux: no /dev/videoN), so nothing needs loading to look for it.
bool video_device_may_exist(int index);

/// Hands the heap's free memory back to the system after a large piece of
/// work (glibc keeps what its per-thread arenas freed; `malloc_trim`). A
/// no-op where the allocator returns memory by itself.
void return_free_memory();

/// From now on the heap keeps little that was freed: blocks of a megabyte or
/// more are mapped on their own and unmapped when freed, and a heap with
/// more than a megabyte free at its end gives it back. glibc would otherwise
/// raise both bounds to the largest block ever freed (up to 32 MB, in every
/// thread's arena), so a few page images keep tens of megabytes each thread.
/// Safe to call more than once; a no-op elsewhere.
void limit_retained_memory();

}  // namespace penrova::platform
