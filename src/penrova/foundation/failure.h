// The one base of every error the code raises on purpose: it carries what kind
// of trouble it is and the message written for the teacher, so whoever catches
// it (a job's edge, a page) can sort it without knowing the engine behind it.
#pragma once

#include <stdexcept>
#include <string>

namespace penrova {

/// What kind of trouble ended a piece of work.
enum class FailureKind {
  cancelled,   // the caller cancelled it, or the runner shut down first
  file,        // a file or record could not be read or written
  camera,      // the camera driver refused
  service,     // the AI service or the network
  failed,      // any other error the code raised on purpose
  unexpected,  // something that is not a std::exception
};

const char* failure_kind_name(FailureKind kind);

class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace penrova
