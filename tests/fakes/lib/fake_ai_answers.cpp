#include "fake_ai_service.h"

namespace penrova::testing {

std::string plausible_answer(const RecordedRequest& request) {
  const std::string prompt = request.prompt();
  if (prompt.find("Look at the top of this student worksheet") != std::string::npos)
    return "NAME: Test Student\nCLASS: 10A\nHEADER: yes";
  return "OK";
}

}  // namespace penrova::testing
