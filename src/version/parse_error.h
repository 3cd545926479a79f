#pragma once

#include <stdexcept>

namespace version {

// Thrown by the parser on text that is not a semantic version; callers catch
// it where they construct the version.
class Parse_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace version
