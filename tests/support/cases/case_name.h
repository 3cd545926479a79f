#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zentor::test {

// Names each test of a parameterised suite after its case, as the case's
// PrintTo prints it, so that a test keeps its name from one build to the
// next and `ctest -R` and `--rerun-failed` find it again. Whatever is not a
// letter or a digit becomes '_'.
inline constexpr auto caseName = [](const auto& info) {
    std::string name = ::testing::PrintToString(info.param);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
};

} // namespace zentor::test
