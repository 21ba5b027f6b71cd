#pragma once
// The error that ends a run. The bottom of the project: every layer may throw it, and this header
// includes nothing of the project.

#include <stdexcept>

namespace mivo {

// An error that ends the run; its message is the text the user sees.
class MivoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace mivo
