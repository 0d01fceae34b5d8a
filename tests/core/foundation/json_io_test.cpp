/*
 * Checks the JSON text format that records are stored in and the limits the reader sets on what it
 * accepts. The writer tests compare exact text, so indentation, member order and number forms are
 * all fixed. Several tests write a file and read it back, because both directions must agree. The
 * reader tests cover damaged, missing, too deeply nested and too large input.
 */
#include "penrova/foundation/json_io.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/test_support.h"

namespace penrova {
namespace {

TEST(JsonWriter, EscapesNonAsciiKeepsOrderAndHasNoFinalNewline) {
  Json doc = Json::object();
  doc["zeta"] = "\xE5\xBC\xA0\xE4\xBC\x9F";  // 张伟
  // 85.0 must stay a real number in the text; written as 85 it would read back as an integer.
  doc["alpha"] = Json::array({1, 2.5, 85.0});
  doc["emoji"] = "\xF0\x9F\x98\x80";  // U+1F600, beyond the BMP
  doc["empty"] = Json::object();
  EXPECT_EQ(to_json_text(doc),
            "{\n  \"zeta\": \"\\u5f20\\u4f1f\",\n  \"alpha\": [\n    1,\n    2.5,\n    85.0\n  ],\n"
            "  \"emoji\": \"\\ud83d\\ude00\",\n  \"empty\": {}\n}");
}

TEST(JsonWriter, ControlCharactersNestingAndRealsAsStored) {
  Json doc = Json::object();
  // DEL is escaped although it is ASCII, while the slash is written as it is.
  doc["a"] = "\x7f\x01\xC3\xA9\"\\/\n\t";
  doc["b"] = Json::array();
  doc["d"] = Json::array({Json{{"x", nullptr}, {"y", true}}});
  doc["e"] = 1e16;
  // Written with as many digits as it takes to read back the same double, not rounded to 0.3.
  doc["f"] = 0.1 + 0.2;
  doc["g"] = -7;
  EXPECT_EQ(to_json_text(doc),
            "{\n  \"a\": \"\\u007f\\u0001\\u00e9\\\"\\\\/\\n\\t\",\n  \"b\": [],\n  \"d\": [\n    {\n"
            "      \"x\": null,\n      \"y\": true\n    }\n  ],\n  \"e\": 1e+16,\n"
            "  \"f\": 0.30000000000000004,\n  \"g\": -7\n}");
  EXPECT_EQ(to_json_text_compact(Json::parse(R"({"a": [1, 2], "b": {"c": "d"}})")),
            R"({"a": [1, 2], "b": {"c": "d"}})");
}

TEST(JsonWriter, FileReadsBackUnchangedIncludingMemberOrder) {
  testing::TempDir dir;
  Json doc = parse_json(R"({"z": 1, "a": {"y": "王芳 😀", "b": [85.0, 66.67]}, "m": null})");
  write_json_file(dir.path() / "r.json", doc);
  const std::string bytes = testing::slurp(dir.path() / "r.json");
  EXPECT_EQ(bytes, to_json_text(doc));
  EXPECT_EQ(bytes.find_first_of("\x80\xff"), std::string::npos) << "only ASCII is written";
  const Json back = read_json_file(dir.path() / "r.json");
  EXPECT_EQ(back, doc);
  EXPECT_EQ(to_json_text(back), bytes);
  EXPECT_EQ(back.begin().key(), "z");
}

// JSON has no notation for NaN or infinity, and writing one would make the whole file unreadable.
// The number is lost, but the rest of the record survives.
TEST(JsonWriter, NonFiniteNumbersAreStoredAsNullSoTheRecordStaysReadable) {
  Json doc = Json::object();
  doc["nan"] = std::numeric_limits<double>::quiet_NaN();
  doc["inf"] = -std::numeric_limits<double>::infinity();
  const std::string text = to_json_text(doc);
  EXPECT_EQ(text, "{\n  \"nan\": null,\n  \"inf\": null\n}");
  EXPECT_NO_THROW(parse_json(text));
}

// Missing and damaged files raise the same type, so one handler covers both.
TEST(JsonReader, DamagedOrMissingFilesRaiseJsonReadError) {
  testing::TempDir dir;
  testing::spit(dir.path() / "cut.json", R"({"name": "Rubric", "crit)");
  testing::spit(dir.path() / "text.json", "not json");
  for (const char* name : {"cut.json", "text.json", "missing.json"})
    EXPECT_THROW(read_json_file(dir.path() / name), JsonReadError) << name;
  EXPECT_THROW(parse_json("[1, 2"), JsonReadError);
}

// nested(2, "1") gives "[[1]]".
std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(JsonReader, NestingBeyondTheLimitIsRefusedBeforeAnyDocumentIsBuilt) {
  // The limit itself is still accepted; one level more is refused below.
  EXPECT_NO_THROW(parse_json(nested(JSON_MAX_DEPTH)));
  EXPECT_NO_THROW(parse_json(R"({"a": ")" + std::string(5000, '[') + R"("})")) << "brackets inside text don't count";
  // The outer object uses up one level, hence the minus one. The escaped quote must not end the
  // string, or the three brackets after it would be counted.
  EXPECT_NO_THROW(parse_json(R"({"a": "\"[[[", "b": )" + nested(JSON_MAX_DEPTH - 1) + "}"));
  for (const std::string& deep : {nested(JSON_MAX_DEPTH + 1), nested(80000), R"({"x": )" + nested(80000, "{}") + "}"}) {
    try {
      (void)parse_json(deep);
      ADD_FAILURE() << "accepted " << deep.size() << " bytes";
    } catch (const JsonSyntaxError& e) {
      // The bare reason, without a location. Reading from a file puts the path in front, as
      // checked further down.
      EXPECT_EQ(e.reason(), "its lists and groups are nested more than 256 levels deep");
    }
  }

  testing::TempDir dir;
  testing::spit(dir.path() / "deep.json", R"({"ok": 1, "x": )" + nested(80000) + "}");
  try {
    (void)read_json_file(dir.path() / "deep.json");
    ADD_FAILURE() << "accepted";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              (dir.path() / "deep.json").string() +
                  " is not valid JSON: its lists and groups are nested more than 256 levels deep");
  }
}

TEST(JsonWriter, ARecordWithTheDeepestAcceptedMembersSavesToAboutItsReadSize) {
  // Indenting every level would give each member's N levels N lines of up to
  // 2N spaces: a few hundred bytes read would save as 130 KB.
  std::string text = "{";
  for (int i = 0; i < 200; ++i)
    text += (i ? ", \"m" : "\"m") + std::to_string(i) + "\": " + nested(JSON_MAX_DEPTH - 1, "1");
  text += "}";
  testing::TempDir dir;
  testing::spit(dir.path() / "in.json", text);
  const Json doc = read_json_file(dir.path() / "in.json");
  write_json_file(dir.path() / "out.json", doc);
  const std::string saved = testing::slurp(dir.path() / "out.json");
  // The input is roughly 104 KB, 200 members of about 520 bytes. At 130 KB for each member, full
  // indentation would come to some 26 MB, far past this bound.
  EXPECT_LT(saved.size(), 4 * text.size());
  EXPECT_EQ(read_json_file(dir.path() / "out.json"), doc) << "and it reads back the same";
  // Shallow records keep the indented form exactly.
  EXPECT_EQ(to_json_text(parse_json(R"({"a": [[1]]})")), "{\n  \"a\": [\n    [\n      1\n    ]\n  ]\n}");
}

TEST(JsonReader, AFileLargerThanItsBoundIsRefusedUnread) {
  testing::TempDir dir;
  const auto path = dir.path() / "big.json";
  testing::spit(path, "[1]");
  // The text is 3 bytes long, so a bound of 3 accepts it and 2 refuses it: the bound is inclusive.
  EXPECT_EQ(read_json_file(path, 3), parse_json("[1]"));
  EXPECT_THROW(read_json_file(path, 2), JsonReadError);
  // 8 GB without a byte on disk: reading it whole would never end.
  std::filesystem::resize_file(path, 8ull << 30);
  try {
    (void)read_json_file(path, 5u << 20);
    ADD_FAILURE() << "accepted";
  } catch (const JsonReadError& e) {
    // Sizes are shown in units of 1,048,576 bytes: 8 << 30 gives 8192.0 and 5 << 20 gives 5.0.
    EXPECT_EQ(std::string(e.what()), path.string() +
                                         " is 8192.0 MB, larger than the 5.0 MB such a file may be, so it was "
                                         "treated as damaged and not read.");
  }
  // With a bound given, a missing file still raises the same type as without one.
  EXPECT_THROW(read_json_file(dir.path() / "missing.json", 5), JsonReadError);
}

}  // namespace
}  // namespace penrova
