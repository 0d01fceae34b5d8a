// The one road to the AI service: a chat-completions call with the failure
// kinds every grading step raises, the active base URL, the client cache and
// page images turned into data URLs.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/foundation/failure.h"
#include "penrova/foundation/json_io.h"

namespace penrova {

/// Base failure of the AI engine; what() is the message shown to the teacher.
/// Also the kind of failures that say nothing definite (unparsable or empty
/// reply, unexpected API error): the queue retries the paper.
class GradingError : public Failure {
 public:
  explicit GradingError(const std::string& message) : Failure(FailureKind::service, message) {}
};

/// The attempt did not get through (timeout, rate limit, connection, server
/// error): worth retrying.
class TransientGradingError : public GradingError {
 public:
  using GradingError::GradingError;
};

/// The service answered but is busy or broken for now (429, 5xx): the queue
/// waits and tries again; a one-off call (the settings check) says so itself.
class ServiceBusyError : public TransientGradingError {
 public:
  ServiceBusyError(const std::string& message, long status) : TransientGradingError(message), status_(status) {}
  long status() const { return status_; }

 private:
  long status_;
};

/// Fails the same way until something changes in Settings or an editor (no or
/// rejected key, unknown model, empty rubric): the queue fails the paper at once.
class PermanentGradingError : public GradingError {
 public:
  using GradingError::GradingError;
};

inline constexpr const char* DEFAULT_MODEL = "deepseek-v4-flash-vision-exp";
inline constexpr const char* DONT_OVERTHINK_HINT =
    "Work through this once, efficiently, and commit to an answer \u2014 don't re-check or re-deliberate the same "
    "word or decision multiple times.";
inline constexpr int REQUEST_TIMEOUT_SECONDS = 120;
inline constexpr int MAX_IMAGE_EDGE = 2560;
inline constexpr int JPEG_QUALITY = 90;

/// The default base URL (the DeepSeek provider's).
std::string default_base_url();

/// Trims `url`; empty means the default. A URL other than the active one
/// becomes active and empties the client cache. CUSTOM_ADDRESS_MISSING, or
/// an address that is not http(s), becomes active too, and every call then
/// fails with a PermanentGradingError before sending anything.
void set_base_url(const std::string& url);
std::string get_base_url();

/// "Grok", "DeepSeek" or "The AI service", after the active base URL.
std::string service_name();
/// The same name for any base URL.
std::string service_name_for(const std::string& base_url);

/// Why a call cannot be made without a key, naming the active service:
/// "No API key is set for DeepSeek. Add it in Settings."
std::string missing_key_text();

/// Empties the client cache.
void reset_clients();

/// The one-element message list of a text-only call.
Json text_messages(const std::string& prompt);
/// The one-element message list of a call with images (in page order) then the prompt.
Json image_messages(const std::vector<std::string>& data_urls, const std::string& prompt);

/// One chat-completions call; returns the reply content unchanged (callers
/// trim). Throws GradingError / TransientGradingError / PermanentGradingError.
/// `temperature` nullopt sends none.
std::string call_model(const Json& messages, const std::string& api_key, const std::string& model, int max_tokens,
                       std::optional<double> temperature = 0.0);

/// call_model against `base_url` instead of the active one, on a client of
/// its own (the cache is left alone): a check of settings not saved yet.
std::string call_model_at(const std::string& base_url, const Json& messages, const std::string& api_key,
                          const std::string& model, int max_tokens, std::optional<double> temperature = 0.0);

/// "data:{media type};base64,{data}" for a page image, larger ones scaled to
/// fit 2560 px and re-encoded as JPEG q90. Throws FileError when the file
/// cannot be read at all.
std::string image_to_data_url(const std::filesystem::path& path);

/// The message list with every image part re-encoded as a JPEG (q90) that
/// fits `max_edge` pixels; parts that are not decodable images stay as sent.
Json shrink_page_images(const Json& messages, int max_edge);

/// Whether a failure is the model spending its whole budget thinking.
bool budget_exhausted(const std::exception& error);

/// Test-only hooks: shorten the 120 s request timeout and the back-off
/// before the client's one automatic resend. Reset with reset_client_timing_for_tests().
void set_request_timeout_for_tests(std::chrono::milliseconds timeout);
void set_retry_backoff_for_tests(std::chrono::milliseconds backoff);
void reset_client_timing_for_tests();
/// How many clients the cache holds (tests of the cache).
std::size_t cached_client_count_for_tests();

}  // namespace penrova
