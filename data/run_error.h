#pragma once
// A run the tool refuses or cannot finish: one line for standard error and the exit status.
#include <stdexcept>
#include <string>

namespace kelvor {

struct RunError : std::runtime_error {
  explicit RunError(const std::string& message, int status = 1)
      : std::runtime_error(message), status(status) {}
  int status;
};

// The input file cannot be opened: the tool's fixed message on standard output.
struct InputOpenError : RunError {
  explicit InputOpenError(const std::string& reason) : RunError(reason, 1) {}
};

}  // namespace kelvor
