// The one exception of a conversion job: everything that goes wrong after the
// request checks (a file, the number of points, an arithmetic fault) is
// thrown as a JobFailure carrying the Spanish text for the user, and caught
// in one place, the failure path of the run.
#pragma once

#include <stdexcept>
#include <string>

namespace norvex {

class JobFailure : public std::runtime_error {
 public:
  explicit JobFailure(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace norvex
