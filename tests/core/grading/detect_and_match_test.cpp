// detect_and_match_name end to end: one page read from a local fake of the AI
// service, matched against classes and the roster stored in a temporary
// application directory.
#include <gtest/gtest.h>

#include "fakes/lib/fake_ai_service.h"
#include "penrova/ai/model_client.h"
#include "penrova/grading/name_match.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using testing::FakeAiService;
using testing::FakeReply;

// A 1x1 PNG: enough for the image to be read and sent.
const std::string TINY_PNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80"
    "\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

class DetectAndMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    set_base_url(fake_.base_url());
    reset_clients();
    ensure_dirs();
    page_ = app_.path() / "page.png";
    testing::spit(page_, TINY_PNG);

    ClassRecord c115 = ClassRecord::new_class("11.5", "g1", {"Anna W. 王芳 (Wang Fang)", "Anna L. 李娜 (Li Na)"});
    ClassRecord c116 = ClassRecord::new_class("11.6", "g1", {"Kevin 陈明 (Chen Ming)"});
    id115_ = save_class(c115);
    id116_ = save_class(c116);
    // A damaged class file is left out of every search instead of failing it.
    testing::spit(get_app_dir() / "classes" / "0000dead.json", "{\"name\": \"11.5\", \"students\": [");
    save_roster({"Zed Flat"});
  }
  void TearDown() override {
    set_base_url("");
    reset_clients();
  }

  IdentityMatch run(const std::optional<std::string>& class_id) {
    return detect_and_match_name(page_, class_id, "sk-test", DEFAULT_MODEL);
  }

  testing::TempAppDir app_;
  FakeAiService fake_;
  std::filesystem::path page_;
  std::string id115_, id116_;
};

TEST_F(DetectAndMatch, ClassOnThePageChoosesTheStoredClass) {
  fake_.push(FakeReply::completion("NAME: Anna L. 李娜\nCLASS: 11。5\nHEADER: yes"));
  const IdentityMatch m = run(std::nullopt);
  EXPECT_EQ(fake_.request_count(), 1u);
  ASSERT_EQ(fake_.requests().front().image_urls().size(), 1u);
  EXPECT_EQ(m.name, "Anna L. 李娜 (Li Na)");
  EXPECT_TRUE(m.matched);
  EXPECT_EQ(m.class_id, id115_);
  EXPECT_EQ(m.class_name, "11.5");
  EXPECT_TRUE(m.class_from_page);
  EXPECT_TRUE(m.has_header);
  EXPECT_EQ(m.raw_class, "11。5");
}

TEST_F(DetectAndMatch, NameInNoClassFallsBackToTheFlatRoster) {
  fake_.push(FakeReply::completion("NAME: Zed\nCLASS: NONE\nHEADER: yes"));
  const IdentityMatch m = run(std::nullopt);
  EXPECT_EQ(m.name, "Zed Flat");
  EXPECT_TRUE(m.matched);
  EXPECT_EQ(m.class_id, std::nullopt);
}

TEST_F(DetectAndMatch, FailedReadNeverRaises) {
  fake_.push(FakeReply::error(401, "bad key"));
  IdentityMatch expected;
  expected.class_id = id116_;
  expected.read_failed = true;
  const IdentityMatch m = run(id116_);
  EXPECT_EQ(m, expected) << identity_match_to_json(m).dump();
}

}  // namespace
}  // namespace penrova
