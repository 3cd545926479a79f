#include "util/url_normal_form.h"

#include "qt_printers.h"

#include <QUrl>
#include <gtest/gtest.h>

using zentor::util::inNormalForm;

// Each spelling of one address has one normal form: the scheme and host in
// lower case, the scheme's own port left out, a server's root without a path
// as "/"; anything else stays.
TEST(UrlNormalForm, OneAddressHasOneFormWhateverItsSpelling)
{
    const struct {
        const char* url;
        const char* normal;
    } cases[] = {
        {.url = "http://127.0.0.2:80/repo/", .normal = "http://127.0.0.2/repo/"},
        {.url = "HTTP://Repo.Example:80/Repo/", .normal = "http://repo.example/Repo/"},
        {.url = "https://repo.example:443/r/?q=1#f", .normal = "https://repo.example/r/?q=1#f"},
        {.url = "http://alice:pw@repo.example:80/", .normal = "http://alice:pw@repo.example/"},
        {.url = "http://[::1]:80/", .normal = "http://[::1]/"},
        {.url = "http://repo.example:443/", .normal = "http://repo.example:443/"},
        {.url = "https://repo.example:80/", .normal = "https://repo.example:80/"},
        {.url = "http://repo.example:8080/", .normal = "http://repo.example:8080/"},
        {.url = "ftp://repo.example:21/", .normal = "ftp://repo.example:21/"},
        {.url = "file:///srv/repo/", .normal = "file:///srv/repo/"},
        {.url = "http://127.0.0.1:8080", .normal = "http://127.0.0.1:8080/"},
        {.url = "HTTPS://Repo.Example:443", .normal = "https://repo.example/"},
        {.url = "http://alice:pw@repo.example", .normal = "http://alice:pw@repo.example/"},
        {.url = "http://repo.example?q=1#f", .normal = "http://repo.example/?q=1#f"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(inNormalForm(QUrl(each.url)).toString(), QString(each.normal));
        EXPECT_EQ(inNormalForm(inNormalForm(QUrl(each.url))), inNormalForm(QUrl(each.url)));
    }
    // Set in parts, a scheme and host keep what they were given.
    QUrl parts;
    parts.setScheme("HTTPS");
    parts.setHost("Repo.Example");
    parts.setPort(443);
    parts.setPath("/r/");
    EXPECT_EQ(inNormalForm(parts).toString(), "https://repo.example/r/");
}
