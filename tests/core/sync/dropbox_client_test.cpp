// The Dropbox client against the local fake: sign-in, the token file, the
// request rules the real service enforces, listings and bad replies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fakes/lib/fake_dropbox_service.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/json_io.h"
#include "penrova/sync/dropbox_client.h"
#include "support/test_support.h"

namespace penrova::sync {
namespace {

namespace fs = std::filesystem;
using testing::FakeDropboxService;

constexpr const char* APP_KEY = "abc123def456ghi";

/// The value of one query field of an address.
std::string query_field(const std::string& address, const std::string& name) {
  // The first match wins and the value isn't percent-decoded. Searching with the equals sign keeps
  // "code_challenge" from stopping at code_challenge_method. When the field is the last one, the
  // inner find gives npos, and the large count that results makes substr run to the end.
  const std::size_t at = address.find(name + "=");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 1;
  return address.substr(start, address.find('&', start) - start);
}

// Each test gets its own app folder, a fake service and a client that talks to it. Tests that need
// a signed-in client either go through sign_in or write a token file with a refresh token the fake
// has granted, which skips the browser step.
class DropboxClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ensure_dirs(); }

  /// Signs in through the fake as the teacher would: start, "browser", paste.
  std::string sign_in(const DropboxClient& client) {
    const SignInStart start = client.start_sign_in(APP_KEY);
    // The fake ties the code to the challenge in the address, so finishing works only with the
    // verifier from the same start. The spaces and line end around the pasted code must be trimmed
    // by the client.
    fake_.issue_code("pasted-code-123", query_field(start.address, "code_challenge"));
    return client.finish_sign_in(APP_KEY, start.verifier, "  pasted-code-123 \n");
  }

  // The order of these members matters: the app folder exists before the client is built, and
  // client_ takes its endpoints from fake_, which must be constructed before it and is destroyed
  // after it.
  testing::TempAppDir app_dir_;
  FakeDropboxService fake_;
  DropboxClient client_{fake_.endpoints()};
};

TEST(Pkce, VerifierAndChallengeHaveTheirLengthsAndAlphabet) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::set<std::string> verifiers;
  // Fifty rounds check the shape of each pair and, through the set, that no verifier repeats. A
  // SHA-256 digest has 256 bits, which takes 43 base64 characters of six bits without padding; 54
  // lies within the 43 to 128 that RFC 7636 allows for a verifier.
  for (int i = 0; i < 50; ++i) {
    const PkcePair pair = make_pkce_pair();
    EXPECT_EQ(pair.verifier.size(), 54u);
    EXPECT_EQ(pair.challenge.size(), 43u);
    EXPECT_EQ(pair.verifier.find_first_not_of(alphabet), std::string::npos) << pair.verifier;
    EXPECT_EQ(pair.challenge.find_first_not_of(alphabet), std::string::npos) << pair.challenge;
    EXPECT_EQ(pair.challenge, pkce_challenge(pair.verifier));
    verifiers.insert(pair.verifier);
  }
  EXPECT_EQ(verifiers.size(), 50u);
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // The bytes fb ff split into the six-bit groups 62, 63 and 60, giving the two characters that
  // differ from plain base64, then 8, with no padding sign.
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
}

TEST(RemoteTimes, AreReadAsUtcAndWrittenInWholeSeconds) {
  // 13:00 at +01:00 is the same instant as 12:00 UTC, and a time with no zone is read as UTC. Text
  // that can't be read, a month 13 or junk after the Z all give 0.0 rather than an error.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"2025-03-01T12:00:00Z", 1740830400.0},
      {"2025-03-01T12:00:00.5Z", 1740830400.5},
      {"2025-03-01T13:00:00+01:00", 1740830400.0},
      {"2025-03-01T12:00:00", 1740830400.0},
      {"", 0.0},
      {"yesterday", 0.0},
      {"2025-13-01T00:00:00Z", 0.0},
      {"2025-03-01T12:00:00Zjunk", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(read_remote_time(c.text), c.expected) << c.text;
  // The fraction is cut off, not rounded: .97 stays in second 0.
  EXPECT_EQ(utc_seconds_text(1740830400.97), "2025-03-01T12:00:00Z");
}

TEST(UploadArg, KeepsTheMembersInOrderAndEscapesNonAscii) {
  // The argument travels in an HTTP header, so the two UTF-8 bytes of the accented letter must
  // become an ASCII escape. Comparing the whole text also fixes the member order and the spacing.
  EXPECT_EQ(upload_arg("/Team/rubrics/caf\xc3\xa9.json", "2025-03-01T12:00:00Z"),
            "{\"path\": \"/Team/rubrics/caf\\u00e9.json\", \"mode\": \"overwrite\", \"autorename\": false, "
            "\"mute\": true, \"client_modified\": \"2025-03-01T12:00:00Z\"}");
  // An empty time leaves client_modified out altogether.
  EXPECT_EQ(upload_arg("/a", ""), "{\"path\": \"/a\", \"mode\": \"overwrite\", \"autorename\": false, \"mute\": true}");
}

TEST_F(DropboxClientTest, StartSignInBuildsTheAuthorizationAddress) {
  EXPECT_THROW(client_.start_sign_in("   "), SyncError);
  const SignInStart start = client_.start_sign_in("  " + std::string(APP_KEY) + " ");
  const std::string expected_prefix =
      fake_.base_url() + "/oauth2/authorize?client_id=" + APP_KEY + "&response_type=code&code_challenge=";
  EXPECT_EQ(start.address.substr(0, expected_prefix.size()), expected_prefix);
  // Dropbox issues a refresh token only for offline access. With no redirect_uri it shows the code
  // on a page, which is why the user pastes it.
  EXPECT_NE(start.address.find("&code_challenge_method=S256&token_access_type=offline&force_reapprove=true"),
            std::string::npos);
  EXPECT_EQ(query_field(start.address, "code_challenge"), pkce_challenge(start.verifier));
  EXPECT_EQ(start.address.find("redirect_uri"), std::string::npos);
}

TEST_F(DropboxClientTest, SignInStoresTheRefreshTokenOwnerOnlyInItsTextForm) {
  fake_.set_account_email("m\xc3\xbcller@school.example");
  EXPECT_EQ(sign_in(client_), "m\xc3\xbcller@school.example");
  const fs::path token_file = get_app_dir() / "dropbox_token.json";
  const std::string text = testing::slurp(token_file);
  const Json stored = parse_json(text);
  const std::string refresh = stored["refresh_token"];
  // The file is compared as text, so the space after each colon and comma and the escaped letter
  // are part of the format. Reading the name back below must undo the escape.
  EXPECT_EQ(text, "{\"refresh_token\": \"" + refresh + "\", \"account_name\": \"m\\u00fcller@school.example\"}");
  struct stat info {};
  ASSERT_EQ(::stat(token_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(client_.signed_in_account_name(), "m\xc3\xbcller@school.example");

  // The token endpoint got a form; the account lookup, which has no body, no form type.
  for (const testing::DropboxRequest& r : fake_.requests())
    if (r.path == "/2/users/get_current_account") {
      EXPECT_EQ(r.header("Content-Type").value_or(""), "");
    }
  EXPECT_FALSE(client_.access_token(APP_KEY).empty());

  client_.sign_out();
  EXPECT_FALSE(fs::exists(token_file));
  EXPECT_EQ(client_.signed_in_account_name(), "");
}

TEST_F(DropboxClientTest, SignInFailuresAreReportedWithoutSecrets) {
  EXPECT_THROW(client_.finish_sign_in(APP_KEY, "v", "  "), SyncError);
  const SignInStart start = client_.start_sign_in(APP_KEY);
  fake_.issue_code("code-1", query_field(start.address, "code_challenge"));
  try {
    // One extra character gives the verifier another hash, so it no longer matches the challenge
    // the code was issued for. The service's reply is quoted whole in the message, and no account
    // is stored.
    client_.finish_sign_in(APP_KEY, start.verifier + "x", "code-1");
    FAIL() << "a wrong verifier was accepted";
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Sign-in failed: {\"error\": \"invalid_grant\", \"error_description\": "
              "\"invalid code verifier\"}");
  }
  EXPECT_EQ(client_.signed_in_account_name(), "");
}

TEST_F(DropboxClientTest, AFailedAccountLookupStillSignsIn) {
  // The lookup needs an access token, so it comes after the tokens are granted and its failure
  // costs just the name: the text "signed in" is returned and stored in its place.
  fake_.set_account_lookup_fails(true);
  EXPECT_EQ(sign_in(client_), "signed in");
  EXPECT_EQ(client_.signed_in_account_name(), "signed in");
}

TEST_F(DropboxClientTest, ATokenFileThatCannotBeWrittenFailsTheSignIn) {
  // A path below a plain file can't be created, so the token write must fail even when the tests
  // run with full rights.
  testing::spit(app_dir_.path() / "blocker", "a file where a folder should be");
  const DropboxClient client(fake_.endpoints(), app_dir_.path() / "blocker" / "dropbox_token.json");
  try {
    sign_in(client);
    FAIL() << "the sign-in reported success without a token file";
  } catch (const SyncError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("you are not signed in"), std::string::npos) << message;
    EXPECT_EQ(message.find("fake-refresh-token"), std::string::npos) << message;
    EXPECT_EQ(message.find("sl.fake-access"), std::string::npos) << message;
  }
  EXPECT_EQ(client.signed_in_account_name(), "");
}

TEST_F(DropboxClientTest, ARevokedSignInAsksToSignInAgainWithoutShowingTheToken) {
  const std::string refresh = fake_.grant_refresh_token();
  write_file_atomic(get_app_dir() / "dropbox_token.json", token_file_text(refresh, "t@s.example"));
  // This first call shows that the refresh token works, so the later failure comes from revoking
  // it. It also means the client can't answer from an earlier access token: the second call must
  // ask the service.
  EXPECT_FALSE(client_.access_token(APP_KEY).empty());
  fake_.revoke_refresh_tokens();
  try {
    client_.access_token(APP_KEY);
    FAIL() << "a revoked refresh token gave an access token";
  } catch (const SyncError& e) {
    EXPECT_EQ(e.cause(), SyncError::Cause::signed_out);
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("Your Dropbox sign-in has expired or was revoked (", 0), 0u) << message;
    EXPECT_NE(message.find("Click \"Sign in with Dropbox\" again in Settings."), std::string::npos);
    EXPECT_EQ(message.find(refresh), std::string::npos);
  }
  client_.sign_out();
  try {
    client_.access_token(APP_KEY);
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()), "Not signed in. Click \"Sign in with Dropbox\" in Settings first.");
  }
}

TEST_F(DropboxClientTest, SharedFoldersSkipThoseNotAddedToTheAccount) {
  fake_.add_shared_folder("Maths Dept", "/Maths Dept");
  // An empty path marks a folder shared with the user but not added to the account; it has no
  // place to sync to and is left out, while the others keep their order.
  fake_.add_shared_folder("Not added", "");
  fake_.add_shared_folder("English", "/Shared/English");
  const std::string token = fake_.grant_refresh_token();
  write_file_atomic(get_app_dir() / "dropbox_token.json", token_file_text(token, "t"));
  const std::vector<SharedFolder> folders = client_.list_shared_folders(client_.access_token(APP_KEY));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].name, "Maths Dept");
  EXPECT_EQ(folders[1].path, "/Shared/English");
  fake_.expire_access_tokens();
  try {
    client_.list_shared_folders("sl.fake-access-1");
    FAIL() << "an expired access token was accepted";
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()), "Dropbox request failed (listing shared folders): expired_access_token/");
  }
}

TEST_F(DropboxClientTest, ListingsFollowTheCursorAndAMissingFolderIsEmpty) {
  const std::string token = fake_.grant_refresh_token();
  write_file_atomic(get_app_dir() / "dropbox_token.json", token_file_text(token, "t"));
  const std::string access = client_.access_token(APP_KEY);
  // A folder the service doesn't have gives an empty listing instead of an error, so a first sync
  // can go on.
  EXPECT_TRUE(client_.list_folder_recursive(access, "/Team/rubrics").empty());
  for (int i = 0; i < 7; ++i)
    fake_.put_file("/Team/rubrics/sub/r" + std::to_string(i) + ".json", "x",
                   "2025-01-0" + std::to_string(i + 1) + "T00:00:00Z");
  fake_.put_file("/Team/rubricsX/other.json", "y", "2025-01-01T00:00:00Z");
  fake_.set_page_size(2);
  fake_.clear_requests();
  // The folder is asked for in another letter case, since Dropbox paths ignore case, and the keys
  // must still be relative to it, as in "sub/r0.json". Two entries a page force the client to
  // follow the cursor; the first page comes from list_folder, the others from its continue call.
  const RemoteListing listing = client_.list_folder_recursive(access, "/team/RUBRICS");
  ASSERT_EQ(listing.size(), 7u);
  EXPECT_EQ(listing.begin()->first, "sub/r0.json");
  EXPECT_EQ(listing.begin()->second.mtime, "2025-01-01T00:00:00Z");
  EXPECT_EQ(listing.begin()->second.size, 1u);
  EXPECT_EQ(fake_.count("/2/files/list_folder"), 1u);
  EXPECT_GE(fake_.count("/2/files/list_folder/continue"), 4u);
}

TEST_F(DropboxClientTest, BadListingRepliesEndWithAClearError) {
  const std::string token = fake_.grant_refresh_token();
  write_file_atomic(get_app_dir() / "dropbox_token.json", token_file_text(token, "t"));
  const std::string access = client_.access_token(APP_KEY);
  fake_.put_file("/Team/rubrics/a.json", "x", "2025-01-01T00:00:00Z");
  struct Case {
    const char* name;
    testing::DropboxAnswer answer;
    SyncError::Cause cause;
    const char* message_part;
  } cases[] = {
      {"not JSON",
       {200, "<html>Service Unavailable</html>", "text/html"},
       SyncError::Cause::bad_reply,
       "couldn't read"},
      {"no entries",
       {200, "{\"cursor\": \"c\", \"has_more\": false}"},
       SyncError::Cause::bad_reply,
       "without its entries"},
      {"server error",
       {503, "upstream timed out", "text/plain"},
       SyncError::Cause::failed,
       "Dropbox request failed (listing /Team/rubrics): upstream timed out"},
  };
  for (const Case& c : cases) {
    // The override answers the listing alone and returns nothing for other paths, which leaves
    // them to the fake. It refers to an entry of the local table, so it is replaced each round and
    // cleared after the loop.
    fake_.set_override([&c](const testing::DropboxRequest& r) -> std::optional<testing::DropboxAnswer> {
      if (r.path == "/2/files/list_folder") return c.answer;
      return std::nullopt;
    });
    try {
      client_.list_folder_recursive(access, "/Team/rubrics");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const SyncError& e) {
      EXPECT_EQ(e.cause(), c.cause) << c.name;
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
    }
  }
  fake_.set_override({});
  // The listing now never ends, and the client must stop at its own limit. The first page comes
  // from list_folder, so the continue calls number one less than MAX_LISTING_PAGES.
  fake_.set_endless_listing(true);
  fake_.clear_requests();
  try {
    client_.list_folder_recursive(access, "/Team/rubrics");
    FAIL() << "an endless listing ended";
  } catch (const SyncError& e) {
    EXPECT_NE(std::string(e.what()).find("kept sending more"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fake_.count("/2/files/list_folder/continue"), static_cast<std::size_t>(MAX_LISTING_PAGES - 1));
}

TEST_F(DropboxClientTest, UploadAndDownloadKeepBytesAndTimes) {
  const std::string token = fake_.grant_refresh_token();
  write_file_atomic(get_app_dir() / "dropbox_token.json", token_file_text(token, "t"));
  const std::string access = client_.access_token(APP_KEY);
  client_.upload_bytes(access, "/Team/rubrics/empty.json", "", "2025-01-01T00:00:00Z");
  client_.upload_bytes(access, "/Team/rubrics/\xe4\xb8\xad.json", "bytes\0x", "");
  EXPECT_EQ(fake_.file("/Team/rubrics/empty.json")->client_modified, "2025-01-01T00:00:00Z");
  EXPECT_EQ(client_.download_bytes(access, "/Team/rubrics/\xe4\xb8\xad.json"), "bytes");
  // An upload has a body of raw bytes and must say so; a download sends its argument in a header
  // and has no body, so it must not name a type.
  for (const testing::DropboxRequest& r : fake_.requests()) {
    if (r.path == "/2/files/upload") {
      EXPECT_EQ(r.header("Content-Type").value_or(""), "application/octet-stream");
    }
    if (r.path == "/2/files/download") {
      EXPECT_EQ(r.header("Content-Type").value_or(""), "");
    }
  }
  try {
    client_.download_bytes(access, "/Team/rubrics/missing.json");
    FAIL();
  } catch (const SyncError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Dropbox request failed (downloading /Team/rubrics/missing.json): path/not_found/.");
  }
}

}  // namespace
}  // namespace penrova::sync

namespace penrova::sync {
namespace {

// The fake must refuse what the real service refuses, or the client tests
// above would pass against a service that forgives their faults.
TEST(FakeDropboxService, RefusesWhatTheRealServiceRefuses) {
  testing::TempAppDir app_dir;
  testing::FakeDropboxService fake;
  const DropboxClient client(fake.endpoints(), app_dir.path() / "token.json");
  write_file_atomic(app_dir.path() / "token.json", token_file_text(fake.grant_refresh_token(), "t"));
  const std::string token = client.access_token(APP_KEY);
  // Sends a hand-built request past the client, since these cases need wrong headers that the
  // client itself should not produce.
  auto post = [&](const std::string& path, http::Headers headers, const std::string& body) {
    http::Request request;
    request.method = "POST";
    request.url = fake.base_url() + path;
    request.headers = std::move(headers);
    request.body = body;
    return http::perform(request);
  };
  const std::string bearer = "Bearer " + token;
  // The two uploads with an accented path differ in the escape alone: raw UTF-8 bytes in the
  // header get 400, the escaped form 200. Likewise the account lookup passes once its Content-Type
  // is empty.
  struct Case {
    const char* name;
    std::string path;
    http::Headers headers;
    std::string body;
    long status;
  } cases[] = {
      // libcurl announces a form for a POST unless told not to.
      {"body-less with a form type", "/2/users/get_current_account", {{"Authorization", bearer}}, "", 400},
      {"body-less without a type",
       "/2/users/get_current_account",
       {{"Authorization", bearer}, {"Content-Type", ""}},
       "",
       200},
      {"upload as text",
       "/2/files/upload",
       {{"Authorization", bearer}, {"Content-Type", "text/plain"}, {"Dropbox-API-Arg", "{\"path\": \"/a\"}"}},
       "x",
       400},
      {"argument not escaped",
       "/2/files/upload",
       {{"Authorization", bearer},
        {"Content-Type", "application/octet-stream"},
        {"Dropbox-API-Arg", "{\"path\": \"/caf\xc3\xa9\"}"}},
       "x",
       400},
      {"argument not JSON",
       "/2/files/upload",
       {{"Authorization", bearer}, {"Content-Type", "application/octet-stream"}, {"Dropbox-API-Arg", "path=/a"}},
       "x",
       400},
      {"good upload",
       "/2/files/upload",
       {{"Authorization", bearer},
        {"Content-Type", "application/octet-stream"},
        {"Dropbox-API-Arg", "{\"path\": \"/caf\\u00e9\"}"}},
       "x",
       200},
      {"unknown token",
       "/2/sharing/list_folders",
       {{"Authorization", "Bearer sl.made-up"}, {"Content-Type", "application/json"}},
       "{}",
       401},
  };
  for (const Case& c : cases) EXPECT_EQ(post(c.path, c.headers, c.body).status, c.status) << c.name;
  EXPECT_EQ(fake.file("/caf\xc3\xa9")->bytes, "x");
  fake.expire_access_tokens();
  EXPECT_EQ(
      post("/2/sharing/list_folders", {{"Authorization", bearer}, {"Content-Type", "application/json"}}, "{}").status,
      401);
  // One refresh, seven cases and the call after expiry make nine.
  EXPECT_EQ(fake.requests().size(), 9u);  // the refresh and every call above, each recorded
}

}  // namespace
}  // namespace penrova::sync
