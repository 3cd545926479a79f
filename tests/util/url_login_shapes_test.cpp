#include "util/plain_url.h"
#include "util/url_credentials.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

// Values that a reader may take for a URL with a login that the URL does not
// take off: refused, and shown with the login hidden by every function that
// logs or shows a URL.
namespace zentor::util {
namespace {

TEST(UrlLoginShapes, ALoginThatDoesNotComeOffIsRefusedAndHiddenAsTyped)
{
    const struct {
        QString value;
        bool refused;
        QString shown;
    } cases[] = {
        // A password that begins with what ends an authority: read as the
        // host "alice" with an empty port, or a port and a fragment.
        {.value = "https://alice:#PW@127.0.0.1/repo", .refused = true, .shown = "https://***@127.0.0.1/repo"},
        {.value = "https://alice:?PW@127.0.0.1/repo", .refused = true, .shown = "https://***@127.0.0.1/repo"},
        {.value = "https://alice:/PW@127.0.0.1/repo", .refused = true, .shown = "https://***@127.0.0.1/repo"},
        {.value = "https://alice:1#PW@127.0.0.1/repo", .refused = true, .shown = "https://***@127.0.0.1/repo"},
        {.value = "alice:1?PW@127.0.0.1/repo", .refused = true, .shown = "***@127.0.0.1/repo"},
        {.value = "https://alice#PW@127.0.0.1/repo", .refused = true, .shown = "https://***@127.0.0.1/repo"},
        {.value = "alice://#PW@127.0.0.1/repo", .refused = true, .shown = "alice://***@127.0.0.1/repo"},
        // A path that begins with "//", where a reader takes a server to begin.
        {.value = "http://h//alice@x/repo", .refused = true, .shown = "http://***@x/repo"},
        // A scheme of ours before a port, which is no host "http".
        {.value = "http:0/alice:PW@127.0.0.1/repo", .refused = true, .shown = "***@127.0.0.1/repo"},
        {.value = "HTTPS:443/alice:PW@127.0.0.1/repo", .refused = true, .shown = "***@127.0.0.1/repo"},
        // The scheme typed twice, the password in the query or fragment.
        {.value = "http://http://alice:s?PW@127.0.0.1/repo", .refused = true, .shown = "http://***@127.0.0.1/repo"},
        {.value = "https://https://bob:x#PW@127.0.0.1/r", .refused = true, .shown = "https://***@127.0.0.1/r"},
        {.value = "https://https//bob:x#PW@127.0.0.1/r", .refused = true, .shown = "https://***@127.0.0.1/r"},
        // A "://" in the password.
        {.value = "http://alice:PW://x@127.0.0.1/repo", .refused = true, .shown = "http://***@127.0.0.1/repo"},
        // A second URL with a login in the path, query or fragment.
        {.value = "http://h/a/,http://alice:PW@h/b/", .refused = true, .shown = "http://***@h/b/"},
        {.value = "http://h/a/;http://alice:PW@h/b/", .refused = true, .shown = "http://***@h/b/"},
        {.value = "http://h/a/?next=https://alice:PW@h/b/", .refused = true, .shown = "http://***@h/b/"},
        {.value = "http://h/a/#ftp://alice@h/b/", .refused = true, .shown = "http://***@h/b/"},
        {.value = "h/a/,http://alice:PW@h/b/", .refused = true, .shown = "***@h/b/"},
        {.value = "http://h/a/,http\uFF1A\uFF0F\uFF0Falice:PW@h/b/", .refused = true, .shown = "http://***@h/b/"},
        {.value = "http://h/a/,http%3A%2F%2Falice%3APW%40h/b/", .refused = true, .shown = "http://***%40h/b/"},
        // The forms of "@" and ":" encoded, or made by compatibility forms.
        {.value = "alice:PW%EF%BC%A0host/v/", .refused = true, .shown = "***%EF%BC%A0host/v/"},
        {.value = "http://alice%EF%BC%9APW%EF%BC%A0host/", .refused = true, .shown = "http://***%EF%BC%A0host/"},
        {.value = "alice\u2A74PW\uFF20host/", .refused = true, .shown = "***\uFF20host/"},
        // Encoded more than once, beyond telling, or what a person takes for
        // an "@".
        {.value = "http://alice:PW%2540127.0.0.1:9/x", .refused = true, .shown = "http://***%2540127.0.0.1:9/x"},
        {.value = "alice%253APW%252540host/", .refused = true, .shown = "***%252540host/"},
        {.value = "http://alice:PW%" + QString("25").repeated(9) + "40h/",
         .refused = true,
         .shown = "http://***%" + QString("25").repeated(9) + "40h/"},
        {.value = "http://alice:PW\u24D0127.0.0.1/x", .refused = true, .shown = "http://***\u24D0127.0.0.1/x"},
        // Blanks around a value are no part of it, and trimmed where it is
        // read. Shown as typed.
        {.value = "\u3000alice:PW\uFF20host/", .refused = true, .shown = "\u3000***\uFF20host/"},
        {.value = "\u00A0https://alice:PW@h/", .refused = false, .shown = "\u00A0https://***@h/"},
        {.value = "https://alice:PW@h/\u2003", .refused = false, .shown = "https://***@h/\u2003"},
        // A login hidden already stands for no address.
        {.value = "https://***@repo.example/v/", .refused = true, .shown = "https://***@repo.example/v/"},
        // Addresses: a comma does not split a value, and ":" and "@" in the
        // path, query or fragment of a URL that reads cleanly stay.
        {.value = "http://h/a/,h/b/", .refused = false, .shown = "http://h/a/,h/b/"},
        {.value = "http://h/a/,http://h/b/", .refused = false, .shown = "http://h/a/,http://h/b/"},
        {.value = "https://repo.example/v/a:b@c/", .refused = false, .shown = "https://repo.example/v/a:b@c/"},
        {.value = "http://[::1]:8080/@team/", .refused = false, .shown = "http://[::1]:8080/@team/"},
        {.value = "http://localhost:4873/@scope/", .refused = false, .shown = "http://localhost:4873/@scope/"},
        {.value = "https://repo.example/v/?token=a:b@c", .refused = false,
         .shown = "https://repo.example/v/?token=a:b@c"},
        {.value = "https://repo.example/v/#a:b@c", .refused = false, .shown = "https://repo.example/v/#a:b@c"},
        // The URL's own login, which comes off.
        {.value = "https://alice:PW@repo.example/v/a@b/", .refused = false, .shown = "https://***@repo.example/v/a@b/"},
        {.value = "https://al%20ice:P%40W@repo.example/", .refused = false, .shown = "https://***@repo.example/"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.value);
        EXPECT_EQ(!read, each.refused);
        EXPECT_EQ(urlTextWithoutLogin(each.value), each.shown);
    }
}

// The command line's log line, a message that quotes the URL and the log
// line of the URL as the program reads it hide the same login.
TEST(UrlLoginShapes, EveryLogOfAValueHidesItsLogin)
{
    const struct {
        QString value;
        QString logged;
    } cases[] = {
        {.value = "http://alice:PW://x@127.0.0.1/repo", .logged = "http://***@127.0.0.1/repo"},
        {.value = "http://h/a/,http://alice:PW@h/b/", .logged = "http://***@h/b/"},
        {.value = "https://alice:#PW@127.0.0.1/repo", .logged = "https://***@127.0.0.1/repo"},
        {.value = "alice\u2A74PW\uFF20host/", .logged = "***\uFF20host/"},
        {.value = "alice:PW%EF%BC%A0host/v/", .logged = "***%EF%BC%A0host/v/"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value.toStdString());
        EXPECT_EQ(withoutUrlLogins(QStringList{"set-config", each.value, "-c", "RepositoryUrl=" + each.value}),
                  (QStringList{"set-config", each.logged, "-c", "RepositoryUrl=" + each.logged}));
        if (each.value.contains("://")) {
            EXPECT_FALSE(withoutUrlLogins("Error transferring " + each.value + " - refused").contains("PW"));
        }
        EXPECT_FALSE(urlForLog(QUrl::fromUserInput(each.value)).contains("PW"));
    }
    EXPECT_EQ(urlForLog(QUrl("http://h/a/,http://alice:PW@h/b/")), "http://***@h/b/");
    EXPECT_EQ(urlForLog(QUrl::fromUserInput("https://***@repo.example/v/")), "https://***@repo.example/v/");
}

// What a value becomes where other users read it: its text as shown and
// logged and, where it is not refused, the URL that the program stores
// (without the login that it takes off) and its log line.
QStringList readableForms(const QString& value)
{
    QStringList forms{urlTextWithoutLogin(value)};
    forms += withoutUrlLogins(QStringList{value, "RepositoryUrl=" + value});
    if (const std::expected<QUrl, UrlFault> read = readPlainUrl(value))
        forms << urlForLog(*read) << read->toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    return forms;
}

// Shapes of URLs with a login, each written into the URL before its user
// name and at every place after the ":" that ends it (a "/" in or after the
// user name makes it a host and a path, whose ":" and "@" are address):
// whatever the value becomes, the password's two halves, before and after
// the written text, reach no place that other users read.
TEST(UrlLoginShapes, NoMutationOfALoginUrlLetsItsPasswordThrough)
{
    const struct {
        QString url;
        QVector<qsizetype> beforeUser;
        qsizetype password;
    } bases[] = {
        {.url = "https://alice:QQZZ@127.0.0.1:8080/repo/?a=b#c", .beforeUser = {0, 8}, .password = 14},
        {.url = "http://alice:QQZZ@[::1]/repo/", .beforeUser = {0, 7}, .password = 13},
        {.url = "alice:QQZZ@host/repo/", .beforeUser = {}, .password = 6},
    };
    const QStringList written{"#", "?", "/", "//", ":", "@", "://", "http://", "https://h/,", ";", ",", " ", "[",
                              "]", "%", "%40", "%3A", "%2F", "%EF%BC%A0", "\uFF20", "\uFE6B", "\uFF1A", "\u2A74",
                              "\uFF0F", "\\", "x:1", ":1#", "1?", "%2540", "%25252540", "%25EF%25BC%25A0", "%253A",
                              "%252F", "\uFF0540", "\u24D0", "%" + QString("25").repeated(9) + "40", "\u00A0",
                              "\u3000", "\t"};
    for (const auto& base : bases) {
        QVector<qsizetype> places = base.beforeUser;
        for (qsizetype at = base.password; at <= base.url.size(); ++at)
            places.append(at);
        for (const qsizetype at : std::as_const(places)) {
            for (const QString& text : written) {
                const QString value = QString(base.url).insert(at, text);
                for (const QString& form : readableForms(value)) {
                    EXPECT_FALSE(form.contains("QQ") || form.contains("ZZ"))
                        << value.toStdString() << " shown as " << form.toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace zentor::util
