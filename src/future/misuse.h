#pragma once

namespace zel_future::impl {

// Ends the process: a future was used in a way its callers promised never to.
[[noreturn]] void fatalMisuse(const char* message);

inline constexpr const char* secondCompletionMessage =
    "Cannot support more than one completion for movable-only type.";
inline constexpr const char* completionAfterTakeMessage = "Movable value already taken.";
inline constexpr const char* getAfterTakeMessage = "Cannot get taken value.";
inline constexpr const char* secondTakeMessage = "Cannot take more than once: holds movable type.";

} // namespace zel_future::impl
