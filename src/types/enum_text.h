#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace zentor::types {

// Lookups between enumerations numbered 0, 1, 2 ... and a table of their texts
// in that order. Texts compare exactly: case and blanks count.

template <typename Enum, std::size_t Size>
std::optional<Enum> enumFromText(const std::array<QString, Size>& texts, const QString& text)
{
    for (std::size_t i = 0; i < Size; ++i) {
        if (texts[i] == text)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// The value's text, or nothing when the number lies outside the table.
template <typename Enum, std::size_t Size>
std::optional<QString> enumText(const std::array<QString, Size>& texts, Enum value)
{
    const auto index = static_cast<int>(value);
    if (index < 0 || static_cast<std::size_t>(index) >= Size)
        return std::nullopt;
    return texts[static_cast<std::size_t>(index)];
}

} // namespace zentor::types
