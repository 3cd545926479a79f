#pragma once

#include <QLatin1String>

// Value patterns of meta/package. Verification matches package names and file
// names against the same texts, so the two cannot drift apart. A value must
// match a pattern as a whole. Maintainers are judged by isMaintainerForm, in
// both places too.
namespace zentor::propertyPatterns {

inline constexpr QLatin1String name("([a-z0-9_-]+)");
inline constexpr QLatin1String version(R"(((?:[0-9]+(?:\.[0-9]+)*)(?:-[\.0-9a-z]+)?))");

} // namespace zentor::propertyPatterns
