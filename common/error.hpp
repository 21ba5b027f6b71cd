#pragma once
// The error that ends a run. The bottom of the project: every layer may throw it, and this header
// includes nothing of the project.

#include <stdexcept>
#include <string>
#include <utility>

namespace mivo {

// An error that ends the run; its message is the text the user sees. The detail, when there is
// one, is what the message can't say (the folder that is missing) and goes to the run log only.
class MivoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    MivoError(const std::string& message, std::string detail)
        : std::runtime_error(message), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

  private:
    std::string detail_;
};

}  // namespace mivo
