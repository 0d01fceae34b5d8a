// The shared helpers every record and file name goes through: the safe
// file-name rule, format_date and the identifiers.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/safe_name.h"
#include "penrova/foundation/text.h"
#include "penrova/reports/format_date.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

// Outer spaces go and each forbidden character becomes one underscore, so "  Anna: W/1?  " ends as
// "Anna_ W_1_". Trailing dots and spaces are dropped, and a name left empty becomes "unknown".
// Reserved device names get an underscore on the part before the extension, as in "con_.txt";
// COM10 and Console only resemble such names and stay.
TEST(SafeName, TheRuleAndItsMends) {
  std::string chinese_90;
  for (int i = 0; i < 90; ++i) chinese_90 += "王";
  // 79 letters leave room for exactly one more character. The first 王 is kept although the name is
  // then 82 bytes long, which shows that this limit counts characters and not bytes.
  const std::string ascii_79(79, 'x');
  struct Case {
    std::string name;
    std::string safe;
  };
  const Case cases[] = {
      {"  Anna: W/1?  ", "Anna_ W_1_"},
      {"<>:\"/\\|?*", "_________"},
      {"", "unknown"},
      {" \t ", "unknown"},
      {"..", "unknown"},
      {".", "unknown"},
      {"Report. . ", "Report"},
      {"CON", "CON_"},
      {"con.txt", "con_.txt"},
      {"COM1", "COM1_"},
      {"lpt9.docx", "lpt9_.docx"},
      {"COM10", "COM10"},
      {"Console", "Console"},
      {ascii_79 + "王芳", ascii_79 + "王"},
      {std::string(100, 'a'), std::string(80, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_filename_part(c.name), c.safe) << c.name;

  // 80 Chinese characters are 240 bytes, too long for one name once an
  // extension and the temporary suffix are added: the byte bound cuts first.
  const std::string cut = safe_filename_part(chinese_90);
  // 66 characters of 3 bytes make 198 bytes; a 67th would make 201 and pass the byte limit.
  EXPECT_EQ(text::length(cut), 66u);
  EXPECT_EQ(cut.size(), 198u) << "never cut inside a character";
  EXPECT_EQ(text::make_valid_utf8(cut), cut);
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Control characters vanish, but a newline or tab between words turns into a space so the words
// stay apart. Direction marks are removed without a replacement, so a name made only of them falls
// back to "unknown".
TEST(SafeName, InvisibleAndCuttingCharactersNeverReachAName) {
  struct Case {
    std::string name;
    std::string safe;
  };
  // The explicit lengths keep the embedded NUL in the string. A NUL ends the name: everything
  // after it is dropped, and a leading one leaves nothing. Literals are split after some hex
  // escapes because a following letter such as 'a' would otherwise be read as another hex digit.
  const Case cases[] = {
      {std::string("Anna\0../../x", 12), "Anna"},
      {std::string("\0Anna", 5), "unknown"},
      {"Ann\x07"
       "a\x1b[31m",
       "Anna[31m"},
      {"Anna\nLee\tWu\r", "Anna Lee Wu"},
      {"\xC2\x85"
       "Bob\x7f",
       "Bob"},  // NEL (a C1 control) and DEL
      {"invoice\xE2\x80\xAE"
       "fdp.exe",
       "invoicefdp.exe"},  // U+202E
      {"\xE2\x80\x8E"
       "ab\xE2\x80\x8F\xE2\x81\xA6"
       "c\xE2\x81\xA9",
       "abc"},  // U+200E, U+200F, U+2066, U+2069
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC", "unknown"},
      {"Jose\xCC\x81 \xF0\x9F\x98\x80", "Jose\xCC\x81 \xF0\x9F\x98\x80"},  // an accent and an emoji stay
  };
  for (const Case& c : cases) EXPECT_EQ(safe_filename_part(c.name), c.safe) << c.name;

  // Three emoji held together by two joiners (4+3+4+3+4 bytes). The joiners are invisible too but
  // must survive, or the one picture would fall apart into three.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 18 bytes
  const std::string accented = "e\xCC\x81\xCC\xA3";  // e with two combining marks, 5 bytes
  struct Long {
    std::string name;
    std::string piece;  // what the name repeats; the cut keeps whole pieces
    std::size_t pieces;
  };
  // Whichever limit is met first decides. Eleven families take 198 bytes and a twelfth would need
  // 216; 50 emoji take exactly 200. The accented letters meet the character limit instead: 27 of
  // them would be 81 code points.
  const Long longs[] = {
      {repeat("\xE7\x8E\x8B", 100), "\xE7\x8E\x8B", 66},  // 100 CJK characters
      {repeat(family, 20), family, 11},
      {repeat(accented, 60), accented, 26},  // 26 x 3 code points within 80
      {repeat("\xF0\x9F\x98\x80", 70), "\xF0\x9F\x98\x80", 50},
  };
  for (const Long& l : longs) {
    const std::string safe = safe_filename_part(l.name);
    EXPECT_EQ(safe, repeat(l.piece, static_cast<int>(l.pieces))) << l.name;
    EXPECT_LE(safe.size(), SAFE_NAME_MAX_BYTES);
    EXPECT_LE(text::length(safe), SAFE_NAME_MAX_CHARS);
  }

  // The longest safe name still takes the longest suffix filing adds and the
  // temporary name of an atomic write, on this machine's real file system.
  testing::TempDir dir;
  for (const Long& l : longs) {
    // Worst case is 200 bytes plus 18 for this suffix. A temporary name shaped like
    // ".name.tmp-0a1b2c" adds 12 more, giving 230, under the 255 bytes common file systems allow.
    const std::filesystem::path file = dir.path() / utf8_to_path(safe_filename_part(l.name) + "_transcription.txt");
    EXPECT_NO_THROW(write_file_atomic(file, "text")) << l.name;
    EXPECT_TRUE(std::filesystem::exists(file));
  }
}

// Only a complete, valid date is rewritten; otherwise the text comes back untouched. 29 February
// passes in 2024 but not in 2025, and hour 25 spoils an otherwise good date. A zone offset is
// accepted but does not shift the day.
TEST(FormatDate, IsoDatesBecomeDayMonthYearOtherTextStays) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"2025-10-13T09:00:00", "13 Oct 2025"},
      {"2025-10-03", "3 Oct 2025"},
      {"2024-02-29", "29 Feb 2024"},
      {"2025-01-05 14:30", "5 Jan 2025"},
      {"2025-12-31T23:59:59.123456", "31 Dec 2025"},
      {"2025-06-01T08:00:00+08:00", "1 Jun 2025"},
      {"", ""},
      {"next Monday", "next Monday"},
      {"2025-02-29", "2025-02-29"},
      {"2025-13-01", "2025-13-01"},
      {"2025-10-13T25:00:00", "2025-10-13T25:00:00"},
      {"13/10/2025", "13/10/2025"},
      {"2025-10-13junk", "2025-10-13junk"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_date(c.stored), c.shown) << c.stored;
}

TEST(Ids, FormatsFromTheSecureSource) {
  const std::regex record("[0-9a-f]{8}");
  // The fixed 4 is the UUID version, and [89ab] is what the two variant bits leave possible for
  // that digit.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex history("[0-9]{8}_[0-9]{6}_[0-9a-f]{6}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_record_id();
    EXPECT_TRUE(std::regex_match(id, record)) << id;
    seen.insert(id);
    const std::string u = new_uuid4();
    EXPECT_TRUE(std::regex_match(u, uuid)) << u;
    EXPECT_TRUE(std::regex_match(new_history_id(), history));
  }
  // Eight hex digits are 32 bits, so a repeat among 200 random ids is very unlikely, though not
  // impossible.
  EXPECT_EQ(seen.size(), 200u);
  // An odd length needs half a byte, so the digits must be cut to the requested count.
  EXPECT_EQ(random_hex(5).size(), 5u);
}

TEST(Ids, HistoryIdsCarryTheLocalTimeAndRandomnessIsInjectable) {
  const auto fixed = std::chrono::system_clock::from_time_t(1740837909);
  clock::set_clock_for_tests([fixed] { return fixed; });
  // Each request starts again at 0x3f, so the ids do not depend on the order in which they are
  // made.
  set_random_source_for_tests([](std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(0x3f + i);
  });
  const std::string history = new_history_id();
  const std::string uuid = new_uuid4();
  const std::string record = new_record_id();
  const std::string iso = clock::iso_now();
  const clock::LocalDateTime local = clock::to_local(fixed);
  // Both hooks are global, so they are cleared before the checks; the values above had to be
  // collected first.
  set_random_source_for_tests(nullptr);
  clock::set_clock_for_tests(nullptr);

  char stamp[32];
  // Built from the converted local fields, so the test holds in whatever time zone the machine
  // uses.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", local.year, local.month, local.day, local.hour,
                local.minute, local.second);
  EXPECT_EQ(history, std::string(stamp) + "_3f4041");
  // Bytes 3f to 4e in order, with two adjusted. The seventh, 45, already begins with the version
  // digit 4; the ninth changes from 47 to 87 when the variant bits are set.
  EXPECT_EQ(uuid, "3f404142-4344-4546-8748-494a4b4c4d4e");
  EXPECT_EQ(record, "3f404142");
  char iso_expected[32];
  std::snprintf(iso_expected, sizeof iso_expected, "%04d-%02d-%02dT%02d:%02d:%02d", local.year, local.month, local.day,
                local.hour, local.minute, local.second);
  EXPECT_EQ(iso, iso_expected);
  EXPECT_NE(new_record_id(), "3f404142") << "the secure source is back";
}

}  // namespace
}  // namespace penrova

namespace penrova {
namespace {

// A leftover is recognised by its whole shape: a leading dot, then ".tmp-" and six hex digits at
// the end. "notours" does not fit, so that file stays, as does an ordinary hidden file.
TEST(AtomicFile, StartUpSweepRemovesOnlyLeftoversOfInterruptedWrites) {
  testing::TempAppDir app;
  ensure_dirs();
  const auto history = get_app_dir() / "history";
  testing::spit(history / ".20250301_140509_abcdef.json.tmp-0a1b2c", "{\"half");
  testing::spit(history / "20250301_140509_abcdef.json", "{}");
  testing::spit(history / ".hidden-note", "kept");
  testing::spit(get_app_dir() / ".capture_queue.json.tmp-ffffff", "[");
  testing::spit(get_app_dir() / ".capture_queue.json.tmp-notours", "kept");
  prepare_app_dir();
  EXPECT_FALSE(std::filesystem::exists(history / ".20250301_140509_abcdef.json.tmp-0a1b2c"));
  EXPECT_FALSE(std::filesystem::exists(get_app_dir() / ".capture_queue.json.tmp-ffffff"));
  EXPECT_TRUE(std::filesystem::exists(history / "20250301_140509_abcdef.json"));
  EXPECT_TRUE(std::filesystem::exists(history / ".hidden-note"));
  EXPECT_TRUE(std::filesystem::exists(get_app_dir() / ".capture_queue.json.tmp-notours"));
}

TEST(AtomicFile, WorkFolderSweepReachesEveryDepthButSparesAWriteUnderWay) {
  namespace fs = std::filesystem;
  testing::TempAppDir app;
  ensure_dirs();
  const fs::path student = get_app_dir() / "student_work" / "7.1_c1" / "Ann Lee";
  const fs::path assignment = get_app_dir() / "teacher_work" / "7.1_c1" / "Essay";
  const fs::path crashed = student / ".Ann_Lee_Essay.docx.tmp-0a1b2c";
  const fs::path crashed_deep = assignment / ".Ann_Lee.docx.tmp-abcdef";
  const fs::path report = student / "Ann_Lee_Essay.docx";
  for (const fs::path& p : {crashed, crashed_deep, report}) testing::spit(p, "x");

  // A sweep that runs while a report is half written leaves that write alone.
  static int swept_during_write;
  static bool temp_survived;
  set_atomic_write_hook_for_tests([](const fs::path& temp) {
    // Sweeps from inside the write, while its temporary file is on disk under a name that would
    // otherwise count as a leftover.
    swept_during_write = sweep_work_folders();
    temp_survived = fs::exists(temp);
  });
  write_file_atomic(student / "Ann_Lee_Quiz.docx", "report");
  set_atomic_write_hook_for_tests(nullptr);

  // The two planted leftovers, at different depths in the student and teacher trees; the write
  // under way is not counted.
  EXPECT_EQ(swept_during_write, 2);
  EXPECT_TRUE(temp_survived);
  EXPECT_EQ(testing::slurp(student / "Ann_Lee_Quiz.docx"), "report");
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_FALSE(fs::exists(crashed_deep));
  EXPECT_TRUE(fs::exists(report));
  // Nothing is left to sweep: the finished write's temporary file has taken its real name.
  EXPECT_EQ(sweep_work_folders(), 0);
}

}  // namespace
}  // namespace penrova
