// Rubric, answer-key, class and grade-level stores: identifiers, ordering,
// overwrite on re-save, damaged files, and refused identifiers.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "penrova/foundation/ids.h"
#include "penrova/foundation/json_io.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/history_docs.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::save_entry;
using testing::slurp;
using testing::spit;
using testing::stored_entry;
using testing::stored_history;

/// The four stores that share one behaviour, reached through their own names.
struct Store {
  const char* folder;
  std::function<std::vector<RecordSummary>()> list;
  // Throws StoreError when the record is missing, damaged or has a refused identifier.
  std::function<Json(const std::string&)> load;
  // Takes the document by reference because saving writes the assigned identifier back into it,
  // and a later save needs that to reach the same file.
  std::function<std::string(Json&)> save;
  std::function<void(const std::string&)> remove;
};

// Class listings also carry a grade level, so their type differs from the other stores' summaries.
// Copying the three shared fields lets classes fit the same table.
std::vector<RecordSummary> class_list_as_summaries() {
  std::vector<RecordSummary> out;
  for (const auto& c : list_classes()) out.push_back({c.id, c.name, c.path});
  return out;
}

/// The stores' typed calls seen as documents, so one table of cases serves all four.
template <class Record, Record (*Load)(const std::string&)>
Json load_document(const std::string& id) {
  return Load(id).document();
}

template <class Record, std::string (*Save)(Record&)>
std::string save_document(Json& doc) {
  // The store works on this typed copy, so the caller's document sees nothing of the save until it
  // is copied back. That must come after Save, which is what puts the identifier in. If Save
  // throws, the caller's document stays as it was.
  Record record(doc);
  const std::string id = Save(record);
  doc = record.document();
  return id;
}

// The parameterised tests run once for each row. The folder is used to build paths under the app
// directory, so it must be the name the store really writes to.
const Store STORES[] = {
    {"rubrics", list_rubrics, load_document<Rubric, load_rubric>, save_document<Rubric, save_rubric>, delete_rubric},
    {"answer_keys", list_answer_keys, load_document<AnswerKey, load_answer_key>,
     save_document<AnswerKey, save_answer_key>, delete_answer_key},
    {"classes", class_list_as_summaries, load_document<ClassRecord, load_class>, save_document<ClassRecord, save_class>,
     delete_class},
    {"grade_levels", list_grade_levels, load_document<GradeLevel, load_grade_level>,
     save_document<GradeLevel, save_grade_level>, [](const std::string& id) { delete_grade_level(id); }},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Store. Without it a failure would show the raw bytes of the struct.
void PrintTo(const Store& store, std::ostream* os) { *os << store.folder; }

// GoogleTest builds a new fixture for each test and row, so each run starts with its own temporary
// app directory.
class RecordStoreTest : public ::testing::TestWithParam<Store> {
 protected:
  fs::path dir() const { return get_app_dir() / GetParam().folder; }
  // Counts every directory entry, whatever its name, so a leftover temporary file would raise the
  // number too.
  std::size_t file_count() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir())) ++n;
    return n;
  }
  testing::TempAppDir app_;
};

TEST_P(RecordStoreTest, SaveAssignsHexIdAndResaveOverwritesTheSameFile) {
  const Store& store = GetParam();
  Json record = {{"name", "Essay"}};
  const std::string id = store.save(record);
  // regex_match must cover the whole string, so exactly eight lower-case hex digits pass.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}"))) << id;
  EXPECT_EQ(record["id"], id);

  record["name"] = "Essay v2";
  // The document now holds its identifier, which turns this save into an overwrite instead of a
  // second record.
  EXPECT_EQ(store.save(record), id);
  EXPECT_EQ(file_count(), 1u);
  EXPECT_EQ(store.load(id)["name"], "Essay v2");
  // No temporary file of the atomic write is left behind.
  EXPECT_EQ(fs::directory_iterator(dir())->path().filename(), id + ".json");
}

TEST_P(RecordStoreTest, ListsAscendingByFileNameAndSkipsDamagedFiles) {
  const Store& store = GetParam();
  // Saved out of order, so that the ascending result cannot come from the order of writing. An
  // identifier chosen by the caller is accepted even when no such file exists yet.
  for (const char* id : {"cc000000", "aa000000", "bb000000"}) {
    Json record = {{"id", id}, {"name", std::string("name of ") + id}};
    store.save(record);
  }
  spit(dir() / "ab000000.json", "{\"name\": ");     // invalid JSON
  spit(dir() / "ac000000.json", "[1, 2]");          // not a record
  spit(dir() / "ba000000.json", "{\"other\": 1}");  // no name: listed under its id
  spit(dir() / ".cc000000.json.tmp-1a2b3c", "{}");  // a write in progress
  spit(dir() / "notes.txt", "{}");

  const auto listed = store.list();
  std::vector<std::string> ids, names;
  for (const auto& s : listed) {
    ids.push_back(s.id);
    names.push_back(s.name);
  }
  // Of the eight files four are listed. The two damaged ones, the dot-file and the text file drop
  // out, and ba000000 sorts between aa000000 and bb000000 although it was planted last.
  EXPECT_EQ(ids, (std::vector<std::string>{"aa000000", "ba000000", "bb000000", "cc000000"}));
  EXPECT_EQ(names, (std::vector<std::string>{"name of aa000000", "ba000000", "name of bb000000", "name of cc000000"}));
  EXPECT_EQ(listed[0].path, dir() / "aa000000.json");

  // What a listing skips quietly, a direct load reports: invalid JSON, a document that is not an
  // object, and a file that does not exist all throw.
  EXPECT_THROW(store.load("ab000000"), StoreError);
  EXPECT_THROW(store.load("ac000000"), StoreError);
  EXPECT_THROW(store.load("ffffffff"), StoreError);
}

TEST_P(RecordStoreTest, FileNameWinsOverTheIdMemberAndUnknownMembersSurvive) {
  const Store& store = GetParam();
  // The id member disagrees with the file name on purpose, as it would after a file was copied or
  // renamed by hand.
  spit(dir() / "abc12345.json", R"({"zeta": 1, "id": "zzzzzzzz", "name": "N", "later": {"x": [1]}})");
  EXPECT_EQ(store.list().at(0).id, "abc12345");

  Json record = store.load("abc12345");
  // Loading replaces the stored id with the one from the file name. The save below relies on this:
  // with the old value it would write zzzzzzzz.json and leave two copies.
  EXPECT_EQ(record["id"], "abc12345");
  record["name"] = "M";
  store.save(record);
  EXPECT_FALSE(fs::exists(dir() / "zzzzzzzz.json"));
  // The text is compared exactly: members keep their places with zeta still first, the unknown
  // "later" survives, the indent is two spaces and no newline ends the file.
  EXPECT_EQ(slurp(dir() / "abc12345.json"),
            "{\n  \"zeta\": 1,\n  \"id\": \"abc12345\",\n  \"name\": \"M\",\n  \"later\": {\n    \"x\": [\n"
            "      1\n    ]\n  }\n}");
}

TEST_P(RecordStoreTest, DeleteRemovesAndToleratesAMissingFile) {
  const Store& store = GetParam();
  Json record = {{"name", "x"}};
  const std::string id = store.save(record);
  store.remove(id);
  EXPECT_FALSE(fs::exists(dir() / (id + ".json")));
  // The file is already gone, and deleting it again counts as done, not as an error.
  EXPECT_NO_THROW(store.remove(id));
}

TEST_P(RecordStoreTest, CraftedIdentifiersAreRefusedEverywhere) {
  const Store& store = GetParam();
  // Sits one level above the store's folder, just where "../victim" would lead if it were joined
  // to the path unchecked.
  spit(get_app_dir() / "victim.json", R"({"name": "outside"})");
  // Covers blank names, the dot directories, both kinds of slash, an absolute path and a drive
  // prefix. The loop variable is a std::string so that each literal can be joined and tested for
  // emptiness.
  for (const std::string id : {"", "   ", ".", "..", "../victim", "a/b", "a\\b", "/etc/passwd", "C:victim"}) {
    SCOPED_TRACE("id '" + id + "'");
    EXPECT_THROW(store.load(id), StoreError);
    EXPECT_THROW(store.remove(id), StoreError);
    if (!id.empty()) {  // an empty id is simply a new record
      Json record = {{"id", id}, {"name", "crafted"}};
      EXPECT_THROW(store.save(record), StoreError);
    }
  }
  // A numeric id is refused, neither turned into the text "5" nor treated as missing.
  Json numeric_id = {{"id", 5}};
  EXPECT_THROW(store.save(numeric_id), StoreError);
  // Unchanged text shows that no save overwrote the outside file and no remove deleted it.
  EXPECT_EQ(slurp(get_app_dir() / "victim.json"), R"({"name": "outside"})");
}

TEST_P(RecordStoreTest, NewIdentifierNeverReplacesAnExistingRecord) {
  const Store& store = GetParam();
  // With every random byte the same, each new identifier comes out the same, which forces the
  // clash that would otherwise be very rare.
  set_random_source_for_tests([](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, std::uint8_t{0x5a}); });
  Json first = {{"name", "first"}};
  const std::string id = store.save(first);
  Json second = {{"name", "second"}};
  // The second record has no id of its own, so it must get a fresh one. As none can be found, the
  // save throws instead of replacing the first record.
  EXPECT_THROW(store.save(second), StoreError);
  // Takes the fixed bytes away again, so later tests do not draw clashing identifiers. A failed
  // EXPECT_THROW does not leave the test, so this line is still reached.
  set_random_source_for_tests(nullptr);
  EXPECT_EQ(store.load(id)["name"], "first");
}

// The folder becomes part of the test name, where GoogleTest allows only letters, digits and
// underscores, and it must differ from row to row.
INSTANTIATE_TEST_SUITE_P(Stores, RecordStoreTest, ::testing::ValuesIn(STORES),
                         [](const ::testing::TestParamInfo<Store>& info) { return std::string(info.param.folder); });

// ---- classes and grade levels ----

class GradeLevelStoreTest : public ::testing::Test {
 protected:
  static std::string save_level(const std::string& name) {
    GradeLevel level = GradeLevel::named(name);
    return save_grade_level(level);
  }
  // The grade level is passed as Json so that null can mean leaving the member out altogether. An
  // empty string is still stored as it is.
  static std::string save_class_under(const Json& grade_level_id, const std::string& name) {
    Json doc = {{"name", name}};
    if (!grade_level_id.is_null()) doc["grade_level_id"] = grade_level_id;
    ClassRecord record(doc);
    return save_class(record);
  }
  testing::TempAppDir app_;
};

TEST_F(GradeLevelStoreTest, ListClassesReportsGradeLevelOrNull) {
  save_class_under("gl000001", "Filed");
  save_class_under(nullptr, "Orphan");
  std::map<std::string, std::optional<std::string>> levels;
  for (const auto& c : list_classes()) levels[c.name] = c.grade_level_id;
  // No grade level gl000001 was ever saved: the listing reports the stored identifier without
  // needing its record to exist.
  EXPECT_EQ(levels.at("Filed"), std::optional<std::string>("gl000001"));
  EXPECT_EQ(levels.at("Orphan"), std::nullopt);
}

TEST_F(GradeLevelStoreTest, DeletingAGradeLevelDeletesItsClassesButNotHistory) {
  const std::string level = save_level("Year 8");
  const std::string other = save_level("Year 9");
  const std::string a = save_class_under(level, "8A");
  const std::string b = save_class_under(level, "8B");
  const std::string c = save_class_under(other, "9A");
  // The entry points at class 8A, which is about to be deleted along with its grade level.
  Json entry = {{"class_id", a}, {"student_name", "Anna"}};
  const std::string entry_id = save_entry(entry);

  delete_grade_level(level);

  for (const auto& gone : {get_app_dir() / "grade_levels" / (level + ".json"),
                           get_app_dir() / "classes" / (a + ".json"), get_app_dir() / "classes" / (b + ".json")})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  // Only 9A is left, because it belongs to the other grade level.
  EXPECT_EQ(list_classes().size(), 1u);
  EXPECT_EQ(list_classes()[0].id, c);
  EXPECT_TRUE(stored_entry(entry_id).has_value());
}

struct OrphanCase {
  const char* label;
  std::vector<std::string> existing_levels;
  // True when no existing level is named exactly "General", so that one has to be added.
  bool creates_general;
};

TEST_F(GradeLevelStoreTest, OrphansAreFiledUnderGeneral) {
  const OrphanCase cases[] = {
      {"no grade level at all", {}, true},
      {"only a lower-case general", {"general"}, true},
      {"an exact General exists", {"Year 8", "General"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A separate directory for each case keeps the levels and classes of the case before out of
    // the counts.
    testing::TempAppDir app;
    std::string general_id;
    for (const auto& name : c.existing_levels) {
      const std::string id = save_level(name);
      if (name == "General") general_id = id;
    }
    // "someone" matches no saved grade level, yet the class counts as filed, because only a
    // missing, null or empty value makes an orphan.
    const std::string filed = save_class_under("someone", "Filed");
    const std::string o1 = save_class_under(nullptr, "Orphan 1");
    const std::string o2 = save_class_under("", "Orphan 2");
    // The third form of orphan, with the member present but null. The extra "keep" member shows
    // whether the rest of the document survives.
    ClassRecord null_level(Json{{"name", "Orphan 3"}, {"grade_level_id", nullptr}, {"keep", true}});
    const std::string o3 = save_class(null_level);

    // The result is the number of classes moved: the three orphans, without the filed one.
    EXPECT_EQ(migrate_orphan_classes_to_default_grade_level(), 3);
    const auto levels = list_grade_levels();
    // The counts are 0 + 1 = 1, 1 + 1 = 2 and 2 + 0 = 2. In the second case "general" differs in
    // case, so it does not stand in for "General".
    EXPECT_EQ(levels.size(), c.existing_levels.size() + (c.creates_general ? 1 : 0));
    int generals = 0;
    for (const auto& l : levels)
      if (l.name == "General") {
        ++generals;
        // Picks up the identifier of a newly created level, which the test could not know
        // beforehand.
        general_id = l.id;
      }
    EXPECT_EQ(generals, 1);
    for (const auto& id : {o1, o2, o3}) EXPECT_EQ(load_class(id).document()["grade_level_id"], general_id);
    EXPECT_EQ(load_class(o3).document()["keep"], true);
    EXPECT_EQ(load_class(filed).document()["grade_level_id"], "someone");

    // Nothing orphaned any more: a second call changes nothing.
    EXPECT_EQ(migrate_orphan_classes_to_default_grade_level(), 0);
    EXPECT_EQ(list_grade_levels().size(), levels.size());
  }
}

TEST_F(GradeLevelStoreTest, NoOrphansCreatesNoGradeLevel) {
  save_class_under("gl000001", "Filed");
  EXPECT_EQ(migrate_orphan_classes_to_default_grade_level(), 0);
  // The default level is added only when there is a class to put in it, so an app without orphans
  // gains no empty level.
  EXPECT_TRUE(list_grade_levels().empty());
}

}  // namespace
}  // namespace penrova
