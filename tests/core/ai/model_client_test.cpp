// The model client against the local fake service: what is sent, how every
// failure is sorted and worded, the automatic resends and the client cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/ai/client_fixture.h"
#include "penrova/ai/model_client.h"
#include "penrova/ai/service_failure.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"

namespace penrova {
namespace {

using namespace client_tests;

// Sends requests through the model client to a fake service that hands out queued replies in order
// and records what arrived, so both the request and the client's reading of the reply can be
// checked. call() returns an Outcome: Kind::none with the reply text, or the kind of failure with
// the message for the user. The base URL and the cached clients are shared by the whole process,
// so tests that change them set the address they need before calling. Address sorting, failure
// wording, budget_exhausted and service_name are also tested directly, without a request.
TEST_F(ModelClientTest, SendsTheChatCompletionsRequest) {
  fake.push(FakeReply::completion("  hello  "));
  fake.push(FakeReply::completion("seen"));
  const Outcome text = call(text_messages("Grade this."), "sk-abc", "model-x", 16000);
  ASSERT_EQ(text.kind, Kind::none) << text.message;
  EXPECT_EQ(text.reply, "  hello  ");  // returned unchanged: callers trim

  const Outcome images = call(image_messages({"data:image/png;base64,AAAA", "data:image/jpeg;base64,BBBB"}, "Read."));
  ASSERT_EQ(images.kind, Kind::none) << images.message;

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-abc");
  EXPECT_EQ(requests[0].json["model"], "model-x");
  EXPECT_EQ(requests[0].json["max_tokens"], 16000);
  EXPECT_EQ(requests[0].json["temperature"], 0.0);
  // Without images the content is a plain string; the list of parts below is used only when there
  // are images.
  EXPECT_EQ(requests[0].json["messages"], Json::parse(R"([{"role":"user","content":"Grade this."}])"));

  // The images come first, in the order given, and the prompt is the last part.
  EXPECT_EQ(requests[1].json["messages"], Json::parse(R"([{"role":"user","content":[
      {"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA"}},
      {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,BBBB"}},
      {"type":"text","text":"Read."}]}])"));
  EXPECT_EQ(requests[1].image_urls().size(), 2u);
  EXPECT_EQ(requests[1].prompt(), "Read.");
}

TEST_F(ModelClientTest, LargePageImagesArriveWhole) {
  // Several photographed pages make bodies of megabytes, sent with "Expect: 100-continue".
  const std::string url = "data:image/jpeg;base64," + std::string(3 << 20, 'Q');
  // Each URL carries 3,145,728 characters after its prefix, so the body is over 6 MB. One lost or
  // cut chunk would make the comparison below fail.
  ASSERT_EQ(call(image_messages({url, url}, "Grade.")).kind, Kind::none);
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].image_urls(), (std::vector<std::string>{url, url}));
}

// Each case queues one failure and one success. The client may resend once by itself, so the
// caller sees only the second reply and never learns of the first.
TEST_F(ModelClientTest, PassingFailuresAreResentOnceAndThenSucceed) {
  struct Case {
    const char* name;
    FakeReply first;
  };
  const Case cases[] = {{"rate limit", FakeReply::error(429, "slow down", "rate_limit_error")},
                        {"server error", FakeReply::error(500, "boom", "server_error")},
                        {"bad gateway", FakeReply::raw(502, "<html>bad gateway</html>")},
                        {"dropped connection", FakeReply::drop()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the fake between cases starts the request count at zero again, so the 2 below
    // belongs to this case alone.
    fake.clear();
    fake.push(c.first);
    fake.push(FakeReply::completion("second time lucky"));
    const Outcome out = call(text_messages("p"));
    EXPECT_EQ(out.kind, Kind::none) << out.message;
    EXPECT_EQ(out.reply, "second time lucky");
    EXPECT_EQ(fake.request_count(), 2u);
  }
}

// The service's wording is not what triggers the resend: in the failure table below, a 400 that
// says only "bad thing" is also sent again without the temperature.
TEST_F(ModelClientTest, BadRequestIsResentWithoutTemperature) {
  fake.push(FakeReply::error(400, "temperature is not supported by this model"));
  fake.push(FakeReply::completion("fine without it"));
  const Outcome out = call(text_messages("p"));
  ASSERT_EQ(out.kind, Kind::none) << out.message;
  EXPECT_EQ(out.reply, "fine without it");
  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].json.contains("temperature"));
  EXPECT_FALSE(requests[1].json.contains("temperature"));
  // Taking the temperature out of the first request must give exactly the second, which shows that
  // nothing else was changed or lost on the way.
  Json first_without = requests[0].json;
  first_without.erase("temperature");
  EXPECT_EQ(first_without, requests[1].json);  // otherwise the same request
}

// The kind tells the caller what to do next: transient failures may pass if the paper is tried
// again, permanent ones need a change in Settings or in the request, and base covers the rest. The
// messages are compared in full because users read them as they stand.
TEST_F(ModelClientTest, EveryFailureGetsItsKindAndMessage) {
  // Shortens the wait for the hanging replies, which run into the limit twice. The message keeps
  // saying 120 seconds, since its wording does not follow this test value.
  set_request_timeout_for_tests(300ms);
  const std::string s = "The AI service";
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    Kind kind;
    std::string message;
    // How many requests must reach the fake: 2 where the client resends once, 1 where sending the
    // same thing again could not help.
    std::size_t requests;
  };
  // A 404 is read for what it is about. If the body speaks of the model, the model name is blamed;
  // a bare "Not Found", as text or as JSON, blames the address. After two 400s the second reply is
  // quoted, hence "still bad". A 413 for a request without images is not resent, as there is no
  // picture to shrink. A 200 without any choices counts as an empty response.
  const std::vector<Case> cases = {
      {"401",
       {FakeReply::error(401, "Incorrect API key", "authentication_error", "invalid_api_key")},
       Kind::permanent,
       s + " rejected the API key. Double-check it in Settings.",
       1},
      {"404",
       {FakeReply::error(404, "model not found", "invalid_request_error", "model_not_found")},
       Kind::permanent,
       "Model \"vision-1\" wasn't found on " + s +
           ". Vision model names change and get retired \u2014 check the provider's docs for the current one and "
           "update it in Settings. It must be a VISION model; a text-only model can't read handwriting.",
       1},
      {"429 twice",
       {FakeReply::error(429, "slow"), FakeReply::error(429, "slow")},
       Kind::transient,
       s + " is rate-limiting this account right now \u2014 too many requests at once. Waiting and trying again. If "
           "it keeps happening, lower \"Papers at a time\" in Settings.",
       2},
      {"5xx twice",
       {FakeReply::error(500, "x"), FakeReply::error(503, "y")},
       Kind::transient,
       s + "'s servers returned an error. That's on their side, not the paper \u2014 waiting and trying again.",
       2},
      {"no reply twice",
       {FakeReply::hang(), FakeReply::hang()},
       Kind::transient,
       s + " didn't respond within 120 seconds, so this was stopped rather than hanging. This usually means a network "
           "issue, or their servers are unusually slow/overloaded right now. Try again in a moment.",
       2},
      {"dropped twice",
       {FakeReply::drop(), FakeReply::drop()},
       Kind::transient,
       "Couldn't reach the AI service at " + fake.base_url() +
           ". It runs on this computer: check that the server is running, then try again.",
       2},
      {"400 also without temperature",
       {FakeReply::error(400, "bad thing"), FakeReply::error(400, "still bad")},
       Kind::permanent,
       s + " refused this request (400): still bad",
       2},
      {"403",
       {FakeReply::error(403, "region not supported", "permission_error")},
       Kind::permanent,
       s + " refused this request (403): the key may not have access to vision-1.",
       1},
      {"404 about the model, as Ollama words it",
       {FakeReply::raw(404, R"({"error":"model \"vision-1\" not found, try pulling it first"})")},
       Kind::permanent,
       "Model \"vision-1\" wasn't found on " + s +
           ". Vision model names change and get retired \u2014 check the provider's docs for the current one and "
           "update it in Settings. It must be a VISION model; a text-only model can't read handwriting.",
       1},
      {"404 as a bare text",
       {FakeReply::raw(404, "Not Found")},
       Kind::permanent,
       fake.base_url() + " has no chat-completions endpoint. Check the address in Settings (it usually ends in /v1).",
       1},
      {"404 naming a path",
       {FakeReply::raw(404, R"({"detail":"Not Found"})")},
       Kind::permanent,
       fake.base_url() + " has no chat-completions endpoint. Check the address in Settings (it usually ends in /v1).",
       1},
      {"413 of a text-only request",
       {FakeReply::raw(413, "<html>too large</html>")},
       Kind::permanent,
       s + " refused this request as too large (413).",
       1},
      {"another status",
       {FakeReply::error(422, "unprocessable")},
       Kind::base,
       s + " API error: Error code: 422 - unprocessable",
       1},
      {"no choices",
       {FakeReply::raw(200, R"({"id":"x","object":"chat.completion","choices":[]})")},
       Kind::base,
       "The model returned an empty response. Try again.",
       1},
      {"choices missing",
       {FakeReply::raw(200, R"({"id":"x"})")},
       Kind::base,
       "The model returned an empty response. Try again.",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear();
    // One reply is queued for each expected request. A request too many would get the fake's
    // default completion and show up in both the outcome and the count.
    for (const auto& r : c.replies) fake.push(r);
    const Outcome out = call(text_messages("p"));
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(fake.request_count(), c.requests);
  }
}

// A login page of a public network can answer with status 200, so the status alone does not make a
// reply an answer. Only the start of the message is fixed here.
TEST_F(ModelClientTest, UnreadableSuccessIsAnApiError) {
  fake.push(FakeReply::raw(200, "<html>captive portal</html>"));
  const Outcome out = call(text_messages("p"));
  EXPECT_EQ(out.kind, Kind::base);
  EXPECT_TRUE(out.message.starts_with("The AI service API error: ")) << out.message;
}

TEST_F(ModelClientTest, NoServiceListeningCannotBeReached) {
  fake.stop();  // the port is now closed
  const Outcome out = call(text_messages("p"));
  EXPECT_EQ(out.kind, Kind::transient);
  // A refused connection is worded exactly like one that was dropped twice, and the address is
  // still known after the fake has stopped.
  EXPECT_EQ(out.message, "Couldn't reach the AI service at " + fake.base_url() +
                             ". It runs on this computer: check that the server is running, then try again.");
}

// The place of the address decides the advice: a server on this computer or the local network is
// to be checked, while for the internet the connection is.
TEST(ServiceFailure, AnUnreachableServiceIsNamedOnceAndALocalServerIsToldToBeChecked) {
  const struct {
    const char* url;
    AddressPlace place;
  } places[] = {
      {"http://localhost:11434/v1", AddressPlace::this_computer},
      {"http://127.0.0.1:8000/v1", AddressPlace::this_computer},
      {"http://[::1]:8000/v1", AddressPlace::this_computer},
      {"http://192.168.1.20:8000/v1", AddressPlace::local_network},
      {"http://10.0.0.5/v1", AddressPlace::local_network},
      {"http://172.20.1.1/v1", AddressPlace::local_network},
      {"http://172.40.1.1/v1", AddressPlace::internet},
      {"http://gpu-server:8000/v1", AddressPlace::local_network},
      {"http://ai.school.local/v1", AddressPlace::local_network},
      {"https://api.deepseek.com/v1", AddressPlace::internet},
      {"https://fcbarcelona.example.com/v1", AddressPlace::internet},
  };
  for (const auto& p : places) EXPECT_EQ(address_place(p.url), p.place) << p.url;

  // The failed result is made by hand, so addresses that no test could reach can be worded too.
  http::Result dropped;
  dropped.error = http::ErrorKind::connection;
  // Returns the text of the failure. An exception of another type is not caught here and fails the
  // test.
  const auto message = [&](const std::string& service, const std::string& url) {
    try {
      FailureContext context;
      context.service = service;
      context.base_url = url;
      raise_failure(dropped, context);
    } catch (const TransientGradingError& e) {
      return std::string(e.what());
    }
    return std::string("not transient");
  };
  // An internet service is named without its address, a local one with it. The generic name loses
  // its capital inside the sentence, "the AI service", while a proper name such as DeepSeek stays
  // as it is.
  EXPECT_EQ(message("DeepSeek", "https://api.deepseek.com/v1"),
            "Couldn't reach DeepSeek. Check your internet connection.");
  EXPECT_EQ(message("The AI service", "https://ai.example.com/v1"),
            "Couldn't reach the AI service. Check your internet connection.");
  EXPECT_EQ(message("The AI service", "http://192.168.1.20:8000/v1"),
            "Couldn't reach the AI service at http://192.168.1.20:8000/v1. It is on your local network: check that the "
            "server is running and that this computer is on the same network, then try again.");
}

TEST_F(ModelClientTest, TheKeyNeverAppearsInAMessage) {
  const std::string key = "sk-secret-0123456789";
  fake.push(FakeReply::error(422, "Key " + key + " is not allowed here"));
  const Outcome out = call(text_messages("p"), key);
  EXPECT_EQ(out.kind, Kind::base);
  EXPECT_EQ(out.message.find(key), std::string::npos) << out.message;
  // The mask must be there as well: a message that had simply dropped the service's words would
  // pass the check above.
  EXPECT_NE(out.message.find("***"), std::string::npos) << out.message;

  // A 400 quotes the service's own words, and so must hide the key too.
  fake.push(FakeReply::error(400, "Key " + key + " is not allowed here"));
  // Queued twice because a 400 is resent once without the temperature, and the second refusal is
  // the one quoted.
  fake.push(FakeReply::error(400, "Key " + key + " is not allowed here"));
  const Outcome refused = call(text_messages("p"), key);
  EXPECT_EQ(refused.kind, Kind::permanent);
  EXPECT_EQ(refused.message, "The AI service refused this request (400): Key *** is not allowed here");
}

// Content of nothing but white space counts as no answer, just like an empty string or null. The
// opening and closing text stay the same, and only the detail between them changes.
TEST_F(ModelClientTest, EmptyAnswerNamesFinishReasonAndQuotesReasoning) {
  const std::string head =
      "The AI service returned an empty response instead of an answer. This usually means it used its entire token "
      "budget on internal reasoning and had none left to write the actual answer.\n\n";
  const std::string tail = "\n\nTry again \u2014 if this keeps happening, this step may need even more output room.";
  std::string long_reasoning;
  for (int i = 0; i < 900; ++i) long_reasoning += "\u60f3";  // 900 characters, three bytes each
  // The cut counts characters, not bytes: 800 characters are 2400 bytes here. Cutting at 800 bytes
  // would leave 266 characters and two bytes of a broken one.
  const std::string quoted = text::left(long_reasoning, 800);

  struct Case {
    const char* name;
    FakeReply reply;
    std::string detail;
  };
  // A missing finish reason is reported as "unknown". The reasoning is quoted only when the reply
  // has some, after a blank line and a heading of its own.
  const std::vector<Case> cases = {
      {"spaces, length", FakeReply::completion("   \n ", "length"), "finish_reason=length"},
      {"null content, no reason", FakeReply::null_content(std::nullopt), "finish_reason=unknown"},
      {"empty, stop, short reasoning", FakeReply::completion("", "stop", "thinking..."),
       "finish_reason=stop\n\nThe model's internal reasoning (no final answer followed):\nthinking..."},
      {"long reasoning cut at 800 characters", FakeReply::completion("", "length", long_reasoning),
       "finish_reason=length\n\nThe model's internal reasoning (no final answer followed):\n" + quoted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clear();
    fake.push(c.reply);
    const Outcome out = call(text_messages("p"));
    EXPECT_EQ(out.kind, Kind::base);
    EXPECT_EQ(out.message, head + c.detail + tail);
    // The error is built anew from its text, so recognition rests on the wording alone. Rewording
    // the message without changing budget_exhausted to match would break this.
    EXPECT_TRUE(budget_exhausted(GradingError(out.message)));
  }
}

TEST(BudgetExhausted, RecognisesOnlyTheNoAnswerFailures) {
  struct Case {
    std::string message;
    bool exhausted;
  };
  // Either the phrase about the token budget or "finish_reason=length" is enough. "Returned an
  // empty response" is not, because a reply without choices says that too and has nothing to do
  // with the budget.
  const Case cases[] = {
      {"X returned an empty response ... used its entire token budget on internal reasoning and had none", true},
      {"detail finish_reason=length here", true},
      {"finish_reason=stop", false},
      {"The model returned an empty response. Try again.", false},
      {"DeepSeek rejected the API key. Double-check it in Settings.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(budget_exhausted(GradingError(c.message)), c.exhausted) << c.message;
    // The same text in a plain std::runtime_error gives the same result, so the type of the
    // exception plays no part.
    EXPECT_EQ(budget_exhausted(std::runtime_error(c.message)), c.exhausted) << c.message;
  }
}

TEST(ServiceName, FollowsTheActiveBaseUrl) {
  struct Case {
    std::string url;
    std::string name;
  };
  // The Grok host is compared whole and without regard to case, so a longer host that merely
  // begins with it does not count. DeepSeek is also recognised by a path on a local address, as
  // the sixth case shows.
  const Case cases[] = {
      {provider_info(PROVIDER_GROK).base_url, "Grok"},        {"https://API.X.AI/v1/", "Grok"},
      {"https://evil.example/api.x.ai/v1", "The AI service"},  // the host decides, not a substring
      {"https://api.x.ai.example.com/v1", "The AI service"},  {provider_info(PROVIDER_DEEPSEEK).base_url, "DeepSeek"},
      {"http://127.0.0.1:8080/deepseek/v1", "DeepSeek"},      {"http://localhost:11434/v1", "The AI service"},
  };
  for (const auto& c : cases) {
    set_base_url(c.url);
    EXPECT_EQ(service_name(), c.name) << c.url;
  }
  // An empty address means the default provider. It also takes back the last address set in the
  // loop, which would otherwise outlive this test.
  set_base_url("");
  EXPECT_EQ(service_name(), "DeepSeek");
}

TEST_F(ModelClientTest, MessagesNameTheActiveService) {
  // The fake answers as a proxy would, so "api.x.ai" is reached without any real network.
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(fake.port())).c_str(), 1);
  // Plain http matters here: the proxy then receives the request itself, where https would first
  // ask it for a tunnel. The no_proxy variables were cleared because an entry in them could send
  // the request past the fake.
  set_base_url("http://api.x.ai/v1");
  fake.push(FakeReply::error(401, "bad key"));
  Outcome out = call(text_messages("p"));
  EXPECT_EQ(out.kind, Kind::permanent);
  EXPECT_EQ(out.message, "Grok rejected the API key. Double-check it in Settings.");
  ::unsetenv("http_proxy");

  // With the proxy variable gone, this request goes straight to the fake, and the name now comes
  // from the path.
  set_base_url("http://127.0.0.1:" + std::to_string(fake.port()) + "/deepseek/v1");
  fake.push(FakeReply::error(401, "bad key"));
  out = call(text_messages("p"));
  EXPECT_EQ(out.message, "DeepSeek rejected the API key. Double-check it in Settings.");
}

TEST_F(ModelClientTest, ClientCacheIsKeyedByKeyAndUrl) {
  // Clients left over from earlier tests in the same process would spoil the counts below.
  reset_clients();
  EXPECT_EQ(call(text_messages("p"), "key-a").kind, Kind::none);
  EXPECT_EQ(call(text_messages("p"), "key-a").kind, Kind::none);
  // Two calls with the same key and address share one client; another key adds a second one.
  EXPECT_EQ(cached_client_count_for_tests(), 1u);
  EXPECT_EQ(call(text_messages("p"), "key-b").kind, Kind::none);
  EXPECT_EQ(cached_client_count_for_tests(), 2u);

  // Setting an address that is the same after trimming must not throw away working clients, so the
  // count stays at 2.
  set_base_url("  " + fake.base_url() + " \n");  // the same URL once trimmed keeps the cache
  EXPECT_EQ(get_base_url(), fake.base_url());
  EXPECT_EQ(cached_client_count_for_tests(), 2u);

  // A real change of address drops every cached client, whichever key it was made for.
  set_base_url("http://127.0.0.1:9/v1");
  EXPECT_EQ(cached_client_count_for_tests(), 0u);
  set_base_url("   ");
  EXPECT_EQ(get_base_url(), provider_info(PROVIDER_DEEPSEEK).base_url);

  // The address has to point at the fake again before the next call, because the blank one above
  // selected the default provider.
  set_base_url(fake.base_url());
  EXPECT_EQ(call(text_messages("p"), "key-a").kind, Kind::none);
  reset_clients();
  EXPECT_EQ(cached_client_count_for_tests(), 0u);
}

// Changing the address empties the cache while a client from it is in use. The call must therefore
// keep its client alive by itself; if the cache were the only owner, the client would be destroyed
// in the middle of the request.
TEST_F(ModelClientTest, ACallUnderWayKeepsItsClientWhenTheUrlChanges) {
  // The handler runs after the request has arrived and before the reply is sent, so the change is
  // certain to fall within the call and no sleep is needed.
  fake.set_handler([](const penrova::testing::RecordedRequest&) {
    set_base_url("http://127.0.0.1:9/v1");  // Settings saved while the request is out
    return FakeReply::completion("answered by the first service");
  });
  const Outcome out = call(text_messages("p"));
  EXPECT_EQ(out.kind, Kind::none) << out.message;
  EXPECT_EQ(out.reply, "answered by the first service");
  EXPECT_EQ(get_base_url(), "http://127.0.0.1:9/v1");
  // The finished call must not put its old client back into the cache, where it would belong to an
  // address no longer set.
  EXPECT_EQ(cached_client_count_for_tests(), 0u);
}

TEST_F(ModelClientTest, OneCachedClientServesSeveralThreadsAtOnce) {
  constexpr int THREADS = 6;
  // Holds each request open long enough for all six to overlap. Without the delay a quick thread
  // could finish before the next one starts.
  fake.set_delay(150ms);
  // Sized before the threads start: each thread writes only its own element and the vector never
  // grows, so no lock is needed.
  std::vector<Outcome> outcomes(THREADS);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (int i = 0; i < THREADS; ++i)
    threads.emplace_back([&, i] { outcomes[i] = call(text_messages("p" + std::to_string(i)), "shared-key"); });
  // All threads are joined before the outcomes are read, which also makes their writes visible
  // here.
  for (auto& t : threads) t.join();
  for (const auto& o : outcomes) EXPECT_EQ(o.kind, Kind::none) << o.message;
  // All threads look for the same key at about the same moment, and still only one client may be
  // stored.
  EXPECT_EQ(cached_client_count_for_tests(), 1u);
  // Six requests at once show that sharing the client does not make the calls queue behind one
  // another.
  EXPECT_EQ(fake.max_in_flight(), THREADS);
}

}  // namespace
}  // namespace penrova
