// The two-way sync against the local fake: what moves, what stays, and what a
// hostile or broken listing can and cannot do to the local data folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/lib/fake_dropbox_service.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/platform.h"
#include "penrova/sync/team_sync.h"
#include "support/test_support.h"

namespace penrova::sync {
namespace {

namespace fs = std::filesystem;
using testing::DropboxAnswer;
using testing::DropboxRequest;
using testing::FakeDropboxService;

constexpr const char* APP_KEY = "abc123def456ghi";
// This and T0_TEXT name the same instant, so they must be changed together.
constexpr double T0 = 1740830400.0;  // 2025-03-01T12:00:00Z
constexpr const char* T0_TEXT = "2025-03-01T12:00:00Z";

// Each test starts with a granted refresh token in the app folder, so sync_now can fetch an access
// token without a sign-in. Tests then arrange local files and the fake's files with chosen times,
// run one or more syncs, and compare both sides. As fake_ supplies the endpoints, it must stay
// declared before client_.
class TeamSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_dirs();
    write_file_atomic(get_app_dir() / TOKEN_FILE_NAME, token_file_text(fake_.grant_refresh_token(), "t@s.example"));
  }

  fs::path local(const std::string& relative) const { return get_app_dir() / relative; }

  void put_local(const std::string& relative, const std::string& bytes, double mtime) const {
    testing::spit(local(relative), bytes);
    // The time is set after the write, because writing sets it to now.
    platform::set_modification_time(local(relative), mtime);
  }

  // The default root ends in a slash, and other tests pass "/Team"; both must lead to the same
  // remote paths.
  SyncSummary sync(const std::string& root = "/Team/") const { return sync_now(client_, APP_KEY, root); }

  /// Answers the listing of /Team/rubrics with these file paths instead of the fake's.
  void list_rubrics_as(const std::vector<std::string>& paths) {
    Json entries = Json::array();
    for (const std::string& p : paths)
      entries.push_back({{".tag", "file"}, {"path_display", p}, {"client_modified", T0_TEXT}, {"size", 4}});
    const std::string body = Json{{"entries", entries}, {"cursor", "c"}, {"has_more", false}}.dump();
    // The closing quote in the search keeps a longer folder name from matching. body is copied
    // into the override, which is called after this function has returned.
    fake_.set_override([body](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
      if (r.path == "/2/files/list_folder" && r.body.find("/Team/rubrics\"") != std::string::npos)
        return DropboxAnswer{200, body};
      return std::nullopt;
    });
  }

  testing::TempAppDir app_dir_;
  FakeDropboxService fake_;
  DropboxClient client_{fake_.endpoints()};
};

TEST_F(TeamSyncTest, TheFirstSyncUploadsEverythingAndTheSecondTransfersNothing) {
  put_local("rubrics/essay.json", "{\"r\": 1}", T0);
  put_local("classes/7a.json", "{}", T0 + 10.75);
  put_local("student_work/7A/Li Wei/report.docx", "PK", T0 - 100);
  put_local("student_work/7A/Li Wei/.report.docx.tmp-a1b2c3", "half", T0);  // a write under way
  // answer_keys and config.json lie outside the synced folders, so neither may appear on the
  // remote side. With the half-written file left out too, three uploads remain.
  put_local("answer_keys/key.json", "never shared", T0);
  testing::spit(get_app_dir() / "config.json", "{\"api_key\": \"sk-secret\"}");

  const SyncSummary first = sync();
  EXPECT_EQ(first.uploaded, 3);
  EXPECT_EQ(first.downloaded, 0);
  EXPECT_TRUE(first.errors.empty()) << first.errors.front();
  EXPECT_EQ(fake_.file_paths(), (std::vector<std::string>{"/Team/classes/7a.json", "/Team/rubrics/essay.json",
                                                          "/Team/student_work/7A/Li Wei/report.docx"}));
  // The local time ends in 10.75 seconds and is sent as whole seconds. The next sync sees 0.75
  // seconds of difference, within the two it treats as equal, so the file isn't sent again.
  EXPECT_EQ(fake_.file("/Team/classes/7a.json")->client_modified, "2025-03-01T12:00:10Z");
  EXPECT_EQ(fake_.file("/Team/rubrics/essay.json")->bytes, "{\"r\": 1}");

  fake_.clear_requests();
  const SyncSummary second = sync();
  EXPECT_EQ(second.uploaded + second.downloaded, 0);
  EXPECT_EQ(second.skipped, 3);
  EXPECT_EQ(fake_.transfers(), 0u);
  // One listing for each synced folder, including those with no files.
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 5u);
}

TEST_F(TeamSyncTest, TwoThousandUnchangedFilesCostOneListingEachAndNoTransfers) {
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "history/e" + std::to_string(i) + ".json";
    put_local(name, "{}", T0 + 0.4);
    fake_.put_file("/Team/" + name, "{}", T0_TEXT);
  }
  std::size_t last_total = 0;
  SyncOptions options;
  options.progress = [&](std::size_t, std::size_t total, const std::string&) { last_total = total; };
  const SyncSummary summary = sync_now(client_, APP_KEY, "/Team", options);
  EXPECT_EQ(summary.skipped, 2000);
  EXPECT_EQ(fake_.transfers(), 0u);
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 5u);
  EXPECT_EQ(last_total, 2000u);
  EXPECT_EQ(progress_caption(120, 2000), "Syncing 120 of 2,000 files\u2026");
}

TEST_F(TeamSyncTest, TimesWithinTwoSecondsAreEqualAndFartherOnesDecideTheWinner) {
  // Local is at T0 plus 0.5 and remote at T0 minus 1, so they are 1.5 seconds apart. That counts
  // as equal even though the contents differ, and both sides keep their own.
  put_local("rubrics/skew15.json", "local", T0 + 0.5);
  fake_.put_file("/Team/rubrics/skew15.json", "remote", "2025-03-01T11:59:59Z");  // 1.5 s older
  put_local("rubrics/local_newer.json", "local", T0 + 3);
  fake_.put_file("/Team/rubrics/local_newer.json", "remote", T0_TEXT);
  put_local("rubrics/remote_newer.json", "local", T0 - 3);
  fake_.put_file("/Team/rubrics/remote_newer.json", "remote", T0_TEXT);

  std::vector<std::string> messages;
  SyncOptions options;
  options.progress = [&](std::size_t, std::size_t, const std::string& m) {
    if (!m.empty()) messages.push_back(m);
  };
  const SyncSummary summary = sync_now(client_, APP_KEY, "/Team", options);
  EXPECT_EQ(summary.skipped, 1);
  EXPECT_EQ(summary.uploaded, 1);
  EXPECT_EQ(summary.downloaded, 1);
  EXPECT_EQ(testing::slurp(local("rubrics/skew15.json")), "local");
  EXPECT_EQ(fake_.file("/Team/rubrics/skew15.json")->bytes, "remote");
  EXPECT_EQ(fake_.file("/Team/rubrics/local_newer.json")->bytes, "local");
  EXPECT_EQ(testing::slurp(local("rubrics/remote_newer.json")), "remote");
  // Code-point order of the paths, and the reasons.
  EXPECT_EQ(messages, (std::vector<std::string>{"Uploading rubrics/local_newer.json (newer locally)",
                                                "Downloading remote_newer.json (newer on Dropbox)"}));
}

TEST_F(TeamSyncTest, ADownloadTakesTheRemoteTimeSoTheNextSyncLeavesItAlone) {
  fake_.put_file("/Team/grade_levels/g7.json", "{\"g\": 7}", "2024-09-01T08:30:00Z");
  fake_.put_file("/Team/student_work/7A/\xe6\x9d\x8e\xe5\x9b\x9b/r.docx", "PK", T0_TEXT);
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.downloaded, 2);
  // Without the remote time the new file would carry the time of the download, look newer than
  // Dropbox's copy, and be sent back by the next sync.
  EXPECT_DOUBLE_EQ(platform::modification_time(local("grade_levels/g7.json")), 1725179400.0);
  EXPECT_EQ(testing::slurp(local("student_work/7A/\xe6\x9d\x8e\xe5\x9b\x9b/r.docx")), "PK");
  fake_.clear_requests();
  EXPECT_EQ(sync().skipped, 2);
  EXPECT_EQ(fake_.transfers(), 0u);

  // A rubric deleted here comes back from Dropbox.
  fs::remove(local("grade_levels/g7.json"));
  // The sync doesn't take the missing file for a deletion to pass on: a file that exists on
  // Dropbox alone is downloaded.
  EXPECT_EQ(sync().downloaded, 1);
  EXPECT_TRUE(fs::exists(local("grade_levels/g7.json")));
}

TEST_F(TeamSyncTest, PathsThatWouldEscapeTheDataFolderAreRefused) {
  const fs::path outside = app_dir_.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(local("rubrics"));
  // link/evil.json has no forbidden part in its text, but the link leads outside the data folder,
  // so the sync must look at the disk as well as the path.
  fs::create_symlink(outside, local("rubrics/link"));
  // The length 18 keeps the zero byte in the fourth path, at which a plain literal would end.
  list_rubrics_as({"/Team/rubrics/../x", "/etc/penrova-sync-escape", "/Team/rubrics/a\\b",
                   std::string("/Team/rubrics/n\0ul", 18), "/Team/rubrics/./y", "/Team/rubrics/link/evil.json",
                   "/Team/rubrics/C:/z"});
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.downloaded, 0);
  // One refusal doesn't stop the others: seven paths give seven errors. All are refused before any
  // request for their contents.
  ASSERT_EQ(summary.errors.size(), 7u);
  for (const std::string& error : summary.errors)
    EXPECT_NE(error.find("a path Penrova won't write to"), std::string::npos) << ::testing::PrintToString(error);
  EXPECT_EQ(fake_.count("/2/files/download"), 0u);
  EXPECT_FALSE(fs::exists(get_app_dir() / "x"));
  EXPECT_FALSE(fs::exists("/etc/penrova-sync-escape"));
  EXPECT_TRUE(fs::is_empty(outside));

  // Dots are judged by whole components: ".." is refused while "..a" and ".hidden" pass. An empty
  // component, as in "a//b", a backslash and a drive letter are refused too.
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {{"a/b.json", true}, {"../x", false},  {"/etc/x", false}, {"a\\b", false},
               {"a//b", false},    {"a/./b", false}, {".", false},      {"", false},
               {"x/..", false},    {"C:x", false},   {".hidden", true}, {"..a", true}};
  for (const Case& c : cases) EXPECT_EQ(is_safe_relative_path(c.path), c.safe) << c.path;
  EXPECT_FALSE(is_safe_relative_path(std::string_view("a\0b", 3)));
}

TEST_F(TeamSyncTest, AnInterruptedDownloadLeavesNoPartialFileAndTheNextSyncFinishes) {
  // The local copy is ten minutes older, so both remote files are due for download: one would
  // replace a file, the other create one. Whichever is cut off first, neither may leave part of
  // its bytes.
  put_local("rubrics/old.json", "old contents", T0 - 600);
  fake_.put_file("/Team/rubrics/old.json", "new contents from a teammate", T0_TEXT);
  fake_.put_file("/Team/rubrics/new.json", "a brand new rubric", T0_TEXT);
  fake_.set_override([](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    if (r.path == "/2/files/download")
      return DropboxAnswer{200, std::string(4000, 'x'), "application/octet-stream", true};
    return std::nullopt;
  });
  try {
    sync();
    FAIL() << "a cut connection did not stop the sync";
  } catch (const SyncError& e) {
    // A lost connection ends the sync with an exception; an error reply to a single upload, by
    // contrast, is put in the summary's errors.
    EXPECT_EQ(std::string(e.what()).rfind("Couldn't reach Dropbox: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(testing::slurp(local("rubrics/old.json")), "old contents");
  EXPECT_FALSE(fs::exists(local("rubrics/new.json")));
  for (const auto& entry : fs::directory_iterator(local("rubrics")))
    EXPECT_EQ(entry.path().filename(), "old.json") << entry.path();

  fake_.set_override({});
  const SyncSummary summary = sync();
  EXPECT_EQ(summary.downloaded, 2);
  EXPECT_EQ(testing::slurp(local("rubrics/old.json")), "new contents from a teammate");
}

TEST_F(TeamSyncTest, ALocalWriteErrorEndsTheSyncWithEveryLocalFileWhole) {
  put_local("classes/7a.json", "ours", T0 - 600);
  fake_.put_file("/Team/classes/7a.json", "theirs", T0_TEXT);
  fake_.put_file("/Team/rubrics/r.json", "a rubric", T0_TEXT);  // its write, the first, is refused
  // The hook outlives this test unless it is cleared, so both paths below clear it before anything
  // can leave the test; left set, it would make later writes fail too. The thrown text reaches the
  // test inside a FileError.
  set_atomic_write_hook_for_tests([](const fs::path&) { throw std::runtime_error("No space left on device"); });
  try {
    sync();
    set_atomic_write_hook_for_tests(nullptr);
    FAIL() << "a refused write did not stop the sync";
  } catch (const FileError& e) {
    set_atomic_write_hook_for_tests(nullptr);
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::slurp(local("classes/7a.json")), "ours");
  for (const auto& entry : fs::recursive_directory_iterator(get_app_dir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

  const SyncSummary next = sync();
  EXPECT_EQ(next.downloaded, 2);
  EXPECT_EQ(testing::slurp(local("classes/7a.json")), "theirs");
}

TEST_F(TeamSyncTest, AFailedUploadIsListedAndTheNextSyncPicksItUp) {
  put_local("rubrics/a.json", "a", T0);
  put_local("rubrics/b.json", "b", T0);
  put_local("rubrics/c.json", "c", T0);
  fake_.set_override([](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    // The header is read only after the path check, since the optional it returns is dereferenced
    // here and other requests need not carry that header.
    if (r.path == "/2/files/upload" && r.header("Dropbox-API-Arg")->find("b.json") != std::string::npos)
      return DropboxAnswer{500, "Internal Server Error", "text/plain"};
    return std::nullopt;
  });
  const SyncSummary first = sync();
  // The failure of b doesn't keep a and c from being sent. The next sync finds b missing from
  // Dropbox and sends that one alone.
  EXPECT_EQ(first.uploaded, 2);
  ASSERT_EQ(first.errors.size(), 1u);
  EXPECT_EQ(first.errors[0],
            "rubrics/b.json: Dropbox request failed (uploading /Team/rubrics/b.json): Internal Server Error");
  fake_.set_override({});
  fake_.clear_requests();
  const SyncSummary second = sync();
  EXPECT_EQ(second.uploaded, 1);
  EXPECT_EQ(second.skipped, 2);
  EXPECT_EQ(summary_line(first), "\u21912 \u21930 \u00b7 0 unchanged \u00b7 1 error(s) \u2014 see below");
  EXPECT_EQ(summary_line(second), "\u21911 \u21930 \u00b7 2 unchanged");
}

TEST_F(TeamSyncTest, FilesOverTheLimitAreNeitherSentNorTaken) {
  put_local("student_work/big.bin", "", T0);
  // One byte over is the smallest size that must be refused.
  fs::resize_file(local("student_work/big.bin"), UPLOAD_SIZE_LIMIT + 1);  // sparse: no real bytes
  // The remote size comes from the listing, so the file is refused before its contents are asked
  // for. The errors come in path order, history before student_work.
  fake_.set_override([](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    if (r.path == "/2/files/list_folder" && r.body.find("/Team/history\"") != std::string::npos) {
      const Json entry = {{".tag", "file"},
                          {"path_display", "/Team/history/huge.json"},
                          {"client_modified", "2025-03-01T12:00:00Z"},
                          {"size", UPLOAD_SIZE_LIMIT + 1}};
      return DropboxAnswer{200, Json{{"entries", {entry}}, {"cursor", "c"}, {"has_more", false}}.dump()};
    }
    return std::nullopt;
  });
  const SyncSummary summary = sync();
  ASSERT_EQ(summary.errors.size(), 2u);
  EXPECT_EQ(summary.errors[0],
            "history/huge.json: \"/Team/history/huge.json\" is over Dropbox's 150MB "
            "simple-upload limit \u2014 skipped.");
  EXPECT_EQ(summary.errors[1],
            "student_work/big.bin: \"/Team/student_work/big.bin\" is over Dropbox's 150MB "
            "simple-upload limit \u2014 skipped.");
  EXPECT_EQ(fake_.transfers(), 0u);
}

TEST_F(TeamSyncTest, ARevokedSignInEndsTheSyncBeforeAnythingIsListed) {
  put_local("rubrics/a.json", "a", T0);
  // The token file is still there, but the exchange for an access token comes first and fails, so
  // no folder is listed and nothing is uploaded.
  fake_.revoke_refresh_tokens();
  try {
    sync();
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(e.cause(), SyncError::Cause::signed_out);
  }
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 0u);
  EXPECT_TRUE(fake_.file_paths().empty());
}

TEST_F(TeamSyncTest, AFailedFolderListingSkipsOnlyThatFolder) {
  put_local("rubrics/a.json", "a", T0);
  put_local("classes/c.json", "c", T0);
  fake_.set_override([](const DropboxRequest& r) -> std::optional<DropboxAnswer> {
    if (r.path == "/2/files/list_folder" && r.body.find("/Team/classes\"") != std::string::npos)
      return DropboxAnswer{500, "{\"error_summary\": \"internal_error/\"}"};
    return std::nullopt;
  });
  const SyncSummary summary = sync();
  // c.json is not uploaded: without the listing of classes the sync can't know what Dropbox
  // already holds there, and sending could overwrite a newer file. The rubrics folder goes ahead.
  EXPECT_EQ(summary.uploaded, 1);
  EXPECT_EQ(summary.errors,
            (std::vector<std::string>{"classes: Dropbox request failed (listing /Team/classes): internal_error/"}));
}

}  // namespace
}  // namespace penrova::sync
