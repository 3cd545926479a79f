#pragma once

#include <QString>

#include <optional>

namespace zentor::util {

// Why a text cannot serve as a repository URL.
enum class RepositoryUrlFault {
    // A user and password stay in what the URL keeps as its address
    // (holdsLoginInItsAddress).
    LoginInAddress,
    // The text names a scheme but is a URL only once repaired: read as it
    // stands it is none, or an http(s) URL without a host.
    NotAnAddressAsTyped,
    // No URL at all, however it is read.
    NotAUrl,
};

// The fault of the text as a repository URL; none when it may be stored and
// used. A text without a scheme ("example.org/repo") is read as the program
// reads repository URLs (QUrl::fromUserInput), which completes it; a text that
// names a scheme is taken as it stands, since that reading would repair it
// into another URL ("http://host:8O80/" into the host "http").
std::optional<RepositoryUrlFault> repositoryUrlFault(const QString& text);

// The message that refuses the text for the fault, its login hidden, ending
// in what the refusal leaves ("nothing was stored.").
QString repositoryUrlRefusal(const QString& text, RepositoryUrlFault fault, const QString& outcome);

} // namespace zentor::util
