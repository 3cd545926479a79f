#pragma once

#include <QString>
#include <QUrl>

#include <expected>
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

// The URL that the check above reads from the text, or its fault: what the
// program requests is this reading and no other, so that no URL is repaired
// into another ("http://host:8O80/" into the host "http"). A text that names
// a scheme is read as it stands; one without is completed as before
// ("example.org/repo" is "http://example.org/repo", "/srv/varo/" a local
// path).
std::expected<QUrl, RepositoryUrlFault> judgedUrl(const QString& text);

// How to write a URL that the check refuses so that it is taken: what the
// refusals of stored values and arguments add after their outcome.
QString repositoryUrlMend();

// What the fault says of a URL: it "is not a valid address", or "holds a
// login that cannot be told apart from the address".
QString repositoryUrlFaultText(RepositoryUrlFault fault);

// The message that refuses the text for the fault, its login hidden, ending
// in what the refusal leaves ("nothing was stored.").
QString repositoryUrlRefusal(const QString& text, RepositoryUrlFault fault, const QString& outcome);

} // namespace zentor::util
