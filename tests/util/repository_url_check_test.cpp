#include "util/repository_url_check.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

// A text that names a scheme is taken as it stands, where the program's
// reading would repair it into another URL; one without a scheme is
// completed as before. A login that stays in the address is refused first.
TEST(RepositoryUrlCheck, ATextIsAUrlAsItStandsWithItsLoginApart)
{
    using enum RepositoryUrlFault;
    const struct {
        QString text;
        std::optional<RepositoryUrlFault> fault;
    } cases[] = {
        // Read as the host "http" and a path, or with a path and no host.
        {.text = "http://host:8O80/", .fault = NotAnAddressAsTyped},
        {.text = "http://exa mple.com/", .fault = NotAnAddressAsTyped},
        {.text = "http://[::1", .fault = NotAnAddressAsTyped},
        {.text = "http://", .fault = NotAnAddressAsTyped},
        {.text = "https:repo.example/varo/", .fault = NotAnAddressAsTyped},
        {.text = "HTTP://repo.example:8O80/", .fault = NotAnAddressAsTyped},
        // A login that stays in the address, whatever stands for its "@".
        {.text = "dave:secret@host/x", .fault = LoginInAddress},
        {.text = "https://alice@repo.example:8O80/", .fault = LoginInAddress},
        {.text = "http://dave:secret@host:8O80/v/", .fault = LoginInAddress},
        {.text = "http://dave:secret@exa mple/v/", .fault = LoginInAddress},
        {.text = "https://alice:secret\uFF20repo.example/v/", .fault = LoginInAddress},
        {.text = "https://alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        {.text = "alice:secret\uFE6Brepo.example/v/", .fault = LoginInAddress},
        // No URL however read.
        {.text = " ", .fault = NotAUrl},
        {.text = "", .fault = NotAUrl},
        // Addresses.
        {.text = "https://repo.example/v/a:b@c/", .fault = std::nullopt},
        {.text = "https://repo.example/pkgs/v1:stable@latest/", .fault = std::nullopt},
        {.text = "https://alice:secret@repo.example/v/", .fault = std::nullopt},
        {.text = "HTTPS://Repo.Example:8443/v/", .fault = std::nullopt},
        {.text = "http://[::1]:8080/v/", .fault = std::nullopt},
        {.text = "example.org/repo", .fault = std::nullopt},
        {.text = "localhost:8080/repo", .fault = std::nullopt},
        {.text = "file:///srv/varo/", .fault = std::nullopt},
        {.text = "/srv/varo/", .fault = std::nullopt},
        // Only encoded as it is read: the same server and path.
        {.text = "https://repo.example/a b/", .fault = std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(repositoryUrlFault(each.text), each.fault) << each.text.toStdString();
}

// What is requested is the reading that was judged: a text that names a
// scheme as it stands, never the URL that the program's reading would
// repair it into ("http://http//host:8O80/"); one without is completed.
TEST(RepositoryUrlCheck, TheJudgedUrlIsTheTextAsItStands)
{
    const struct {
        QString text;
        std::expected<QUrl, RepositoryUrlFault> judged;
    } cases[] = {
        {.text = " HTTPS://Repo.Example:8443/v/ ", .judged = QUrl("https://repo.example:8443/v/")},
        {.text = "https://repo.example/a b/", .judged = QUrl("https://repo.example/a%20b/")},
        {.text = "https://alice:secret@repo.example/v/", .judged = QUrl("https://alice:secret@repo.example/v/")},
        {.text = "example.org/repo", .judged = QUrl("http://example.org/repo")},
        {.text = "localhost:8080/repo", .judged = QUrl("http://localhost:8080/repo")},
        {.text = "/srv/varo/", .judged = QUrl("file:///srv/varo/")},
        {.text = "http://host:8O80/", .judged = std::unexpected(RepositoryUrlFault::NotAnAddressAsTyped)},
        {.text = "http://[::1", .judged = std::unexpected(RepositoryUrlFault::NotAnAddressAsTyped)},
        {.text = "http://alice:secret@host:8O80/", .judged = std::unexpected(RepositoryUrlFault::LoginInAddress)},
        {.text = "", .judged = std::unexpected(RepositoryUrlFault::NotAUrl)},
    };
    for (const auto& each : cases)
        EXPECT_EQ(judgedUrl(each.text), each.judged) << each.text.toStdString();
}

TEST(RepositoryUrlCheck, TheRefusalShowsTheTextAsTypedWithoutItsLogin)
{
    EXPECT_EQ(repositoryUrlRefusal("http://alice:secret@host:8O80/v/", RepositoryUrlFault::LoginInAddress,
                                   "nothing was stored."),
              "The repository URL \"http://***@host:8O80/v/\" holds a login that cannot be told apart from the "
              "address; nothing was stored.");
    EXPECT_EQ(repositoryUrlRefusal("http://alice@host:8O80/v/", RepositoryUrlFault::NotAnAddressAsTyped,
                                   "nothing was done."),
              "The repository URL \"http://***@host:8O80/v/\" is not a valid address; nothing was done.");
    EXPECT_EQ(repositoryUrlRefusal("http://exa mple.com/", RepositoryUrlFault::NotAnAddressAsTyped,
                                   "nothing was stored."),
              "The repository URL \"http://exa mple.com/\" is not a valid address; nothing was stored.");
}

} // namespace
} // namespace zentor::util
