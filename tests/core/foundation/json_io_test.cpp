#include <gtest/gtest.h>

#include "penrova/json_io.h"

namespace penrova {
namespace {

TEST(JsonWriter, EscapesNonAsciiKeepsOrderAndHasNoFinalNewline) {
  Json doc = Json::object();
  doc["zeta"] = "\xE5\xBC\xA0\xE4\xBC\x9F";  // 张伟
  doc["alpha"] = Json::array({1, 2.5, 85.0});
  doc["emoji"] = "\xF0\x9F\x98\x80";  // U+1F600, beyond the BMP
  doc["empty"] = Json::object();
  EXPECT_EQ(to_json_text(doc),
            "{\n  \"zeta\": \"\\u5f20\\u4f1f\",\n  \"alpha\": [\n    1,\n    2.5,\n    85.0\n  ],\n"
            "  \"emoji\": \"\\ud83d\\ude00\",\n  \"empty\": {}\n}");
}

}  // namespace
}  // namespace penrova
