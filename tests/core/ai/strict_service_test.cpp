// The model client against services stricter than the reference one: hosted
// models that refuse parameters, proxies that cap the request size, wrong
// addresses, replies in list form and refusals; and a custom service that has
// no address yet.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/ai/client_fixture.h"
#include "penrova/build_settings.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace penrova {
namespace {

using namespace client_tests;
using penrova::testing::StrictRules;

// Sets the model client against a fake that refuses parameters, caps the body size or answers
// wrong paths with an HTML page, and checks what the client changes before it resends and when it
// gives up. The rules given to set_strict work beside the queued replies: a request refused by a
// rule leaves the queued reply for the resend. For the size tests noisy_page_url makes a page as a
// data URL, and decoded turns what was sent back into pixels. The base URL and the proxy variables
// are process-wide, so each test sets the ones it depends on.
std::string base64(const std::vector<uchar>& bytes) {
  // Every started group of three bytes takes 4 characters, and EVP_EncodeBlock adds a zero byte at
  // the end: 4 bytes need 8 + 1. The resize to the returned length cuts that zero byte off again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return out;
}

// A photograph-sized page of noise (it barely compresses), as a data URL.
std::string noisy_page_url(int width, int height, const std::string& ext = ".jpg") {
  cv::Mat pixels(height, width, CV_8UC3);
  cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(ext, pixels, bytes));
  // Anything other than ".png" is labelled JPEG, so ext has to be .jpg or .png for the label to
  // match the bytes.
  return std::string("data:image/") + (ext == ".png" ? "png" : "jpeg") + ";base64," + base64(bytes);
}

cv::Mat decoded(const std::string& url) {
  const std::string data = url.substr(url.find(',') + 1);
  std::vector<uchar> bytes(data.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // Padding is not trimmed here: up to two extra zero bytes may follow the image, and the decoder
  // stops at the image's own end.
  bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  return cv::imdecode(bytes, cv::IMREAD_COLOR);
}

// An empty base URL otherwise means the default provider. A custom service without an address must
// be told apart from that, or its key and the paper would go to a host the user never chose.
TEST_F(ModelClientTest, ACustomServiceWithoutAnAddressSendsNothingAnywhere) {
  // The fake stands in as the proxy to every host, so a request to any host would reach it.
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  const std::string proxy = "http://127.0.0.1:" + std::to_string(fake.port());
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("https_proxy", proxy.c_str(), 1);
  struct Case {
    std::string address;
    std::string message;
  };
  const Case cases[] = {
      {"", "No address set for the OpenAI-compatible service. Add it in Settings."},
      {" \t", "No address set for the OpenAI-compatible service. Add it in Settings."},
      {"ftp://10.0.0.5/v1",
       "The AI service address \"ftp://10.0.0.5/v1\" must start with http:// or https://. Correct it in Settings."},
      {"10.0.0.5:8000/v1",
       "The AI service address \"10.0.0.5:8000/v1\" must start with http:// or https://. Correct it in Settings."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The address and key go through the same configuration functions the program has for the
    // active provider, so the check covers the way from the stored settings to the request.
    const AppConfig config(
        Json{{"ai_provider", "custom"}, {"custom_api_key", "sk-local"}, {"custom_base_url", c.address}});
    set_base_url(active_base_url(config));
    const Outcome out = call(text_messages("p"), active_api_key(config));
    EXPECT_EQ(out.kind, Kind::permanent);
    EXPECT_EQ(out.message, c.message);
  }
  ::unsetenv("http_proxy");
  ::unsetenv("https_proxy");
  // Counted once after the loop, so it covers all four addresses.
  EXPECT_EQ(fake.request_count(), 0u);

  // The counterpart to the zero above: an upper-case scheme and surrounding spaces are accepted,
  // and this request does arrive.
  const AppConfig local(Json{{"ai_provider", "custom"},
                             {"custom_base_url", "  HTTP://127.0.0.1:" + std::to_string(fake.port()) + "/v1 "}});
  set_base_url(active_base_url(local));
  EXPECT_EQ(call(text_messages("p")).kind, Kind::none);
  EXPECT_EQ(fake.request_count(), 1u);
}

TEST_F(ModelClientTest, RefusedParametersAreResentOnceEach) {
  struct Case {
    const char* name;
    StrictRules rules;
    // The first request and one more for each refused parameter, so 3 when both are refused.
    std::size_t requests;
  };
  const Case cases[] = {
      {"max_tokens refused", {.refuse_max_tokens = true}, 2},
      {"temperature refused", {.refuse_temperature = true}, 2},
      {"both refused", {.refuse_temperature = true, .refuse_max_tokens = true}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear();
    fake.set_strict(c.rules);
    // Only the accepted request uses up this reply; the refusals come from the rules.
    fake.push(FakeReply::completion("graded"));
    const Outcome out = call(text_messages("p"), "sk-test-1234", "vision-1", 16000);
    ASSERT_EQ(out.kind, Kind::none) << out.message;
    EXPECT_EQ(out.reply, "graded");
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), c.requests);
    const Json& last = requests.back().json;
    // The two parameters are treated differently: the token limit is sent under its other name,
    // while the temperature is left out altogether.
    EXPECT_EQ(last.contains("max_completion_tokens"), c.rules.refuse_max_tokens);
    EXPECT_EQ(last.contains("max_tokens"), !c.rules.refuse_max_tokens);
    // A missing member reads as 0 and fails the comparison instead of throwing. The limit itself
    // must survive the change of name.
    EXPECT_EQ(last.value(c.rules.refuse_max_tokens ? "max_completion_tokens" : "max_tokens", 0), 16000);
    EXPECT_EQ(last.contains("temperature"), !c.rules.refuse_temperature);
    EXPECT_EQ(last["messages"], requests.front().json["messages"]);
  }
  // Only the budget's name changes: same members, same order, same values.
  fake.clear();
  fake.set_strict({.refuse_max_tokens = true});
  ASSERT_EQ(call(text_messages("p")).kind, Kind::none);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Compares the raw bodies, since a comparison of parsed values might not notice a changed order
  // of members.
  EXPECT_EQ(requests[1].body, text::replace_all(requests[0].body, "\"max_tokens\"", "\"max_completion_tokens\""));
}

TEST_F(ModelClientTest, AnOversizedPageIsResentOnceShrunk) {
  const Json messages = image_messages({noisy_page_url(2400, 1800)}, "Grade.");
  // Does by hand what the client is expected to do after a 413, to learn how large the second
  // request will be. Half the bound is 1280, so 2400 x 1800 becomes 1280 x 960.
  const Json shrunk = shrink_page_images(messages, MAX_IMAGE_EDGE / 2);
  // The extra 1000 bytes leave room for the rest of the request, such as the model name and the
  // token limit.
  const std::size_t limit = shrunk.dump().size() + 1000;
  // If the full page fitted within the limit, no resend would happen and the test would prove
  // nothing.
  ASSERT_GT(messages.dump().size(), limit);

  fake.set_strict({.max_body_bytes = limit});
  fake.push(FakeReply::completion("read after shrinking"));
  const Outcome out = call(messages);
  ASSERT_EQ(out.kind, Kind::none) << out.message;
  EXPECT_EQ(out.reply, "read after shrinking");
  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[1].image_urls().size(), 1u);
  EXPECT_TRUE(requests[1].image_urls()[0].starts_with("data:image/jpeg;base64,"));
  const cv::Mat sent = decoded(requests[1].image_urls()[0]);
  EXPECT_EQ(sent.cols, 1280);
  EXPECT_EQ(sent.rows, 960);
  EXPECT_EQ(requests[1].prompt(), "Grade.");

  // Still too large: the paper ends with one shrunken resend, never more.
  fake.clear();
  // Far below what even the shrunken page needs, so both the first request and the resend are
  // refused.
  fake.set_strict({.max_body_bytes = 1000});
  const Outcome refused = call(messages);
  EXPECT_EQ(refused.kind, Kind::permanent);
  EXPECT_EQ(refused.message, "The page image is too large for The AI service even after shrinking it.");
  EXPECT_EQ(fake.request_count(), 2u);
}

TEST(ShrinkPageImages, ReencodesOnlyImages) {
  const std::string small_png = noisy_page_url(300, 200, ".png");
  // Three kinds of image part: one that decodes, one whose bytes are no image, and a web link that
  // carries no bytes to work on.
  const Json messages = image_messages({small_png, "data:image/png;base64,bm90IGFuIGltYWdl", "https://x/y.png"}, "p");
  const Json shrunk = shrink_page_images(messages, 1280);
  const Json& parts = shrunk[0]["content"];
  ASSERT_EQ(parts.size(), 4u);
  const std::string first = parts[0]["image_url"]["url"];
  EXPECT_TRUE(first.starts_with("data:image/jpeg;base64,")) << first.substr(0, 40);
  EXPECT_EQ(decoded(first).cols, 300);             // within the bound: re-encoded, not resized
  EXPECT_EQ(parts[1], messages[0]["content"][1]);  // not decodable: sent as it was
  EXPECT_EQ(parts[2], messages[0]["content"][2]);
  EXPECT_EQ(parts[3], messages[0]["content"][3]);
  // Text-only content is a string and not a list of parts, and it has to pass through unchanged.
  EXPECT_EQ(shrink_page_images(text_messages("only text"), 1280), text_messages("only text"));
}

// Both halves get a 404, and the body decides the message: an HTML page points to the address, an
// error about the model to the model name.
TEST_F(ModelClientTest, AWrongAddressIsNamedAsOne) {
  fake.set_strict({.html_not_found = true});
  const std::string wrong = "http://127.0.0.1:" + std::to_string(fake.port()) + "/api";
  set_base_url(wrong);
  const Outcome out = call(text_messages("p"));
  EXPECT_EQ(out.kind, Kind::permanent);
  EXPECT_EQ(out.message,
            wrong + " has no chat-completions endpoint. Check the address in Settings (it usually ends in /v1).");
  EXPECT_EQ(fake.request_count(), 1u);

  // The rule is still in force, but at the right path the fake answers from its queue.
  set_base_url(fake.base_url());
  fake.push(FakeReply::error(404, "The model `vision-1` does not exist or you do not have access to it.",
                             "invalid_request_error", "model_not_found"));
  const Outcome model = call(text_messages("p"));
  EXPECT_EQ(model.kind, Kind::permanent);
  EXPECT_TRUE(model.message.starts_with("Model \"vision-1\" wasn't found on The AI service.")) << model.message;
}

TEST_F(ModelClientTest, RepliesAsServersSendThem) {
  fake.push(FakeReply::content_parts({"Total: ", "8/10", "\nWell argued."}));
  const Outcome parts = call(text_messages("p"));
  ASSERT_EQ(parts.kind, Kind::none) << parts.message;
  // The parts are joined with nothing between them; the line break comes from the third part
  // itself.
  EXPECT_EQ(parts.reply, "Total: 8/10\nWell argued.");

  fake.push(FakeReply::refusal("I can't help with grading this content."));
  const Outcome refusal = call(text_messages("p"));
  // A refusal is an answer of a kind, so it must not be mistaken for a reply that ran out of
  // tokens, which the check on budget_exhausted below makes sure of.
  EXPECT_EQ(refusal.kind, Kind::base);
  EXPECT_EQ(refusal.message, "The AI service declined to grade this page: I can't help with grading this content.");
  EXPECT_FALSE(budget_exhausted(GradingError(refusal.message)));

  // A refusal given as a part of list content reads the same.
  fake.push(FakeReply::raw(200, R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant",
      "content":[{"type":"refusal","refusal":"Not this one."}]}}]})"));
  EXPECT_EQ(call(text_messages("p")).message, "The AI service declined to grade this page: Not this one.");
}

TEST_F(ModelClientTest, RequestsNameTheApplication) {
  ASSERT_EQ(call(text_messages("p")).kind, Kind::none);
  ASSERT_EQ(fake.requests().size(), 1u);
  // The whole header is compared, so nothing may follow the version, which comes from the build
  // settings and needs no change here at a release.
  EXPECT_EQ(fake.requests()[0].header("User-Agent"), std::string("OstrelGradeBook/") + build::VERSION);
}

}  // namespace
}  // namespace penrova
