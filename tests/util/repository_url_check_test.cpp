#include "util/repository_url_check.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

// A refused text is shown as typed, with all that could be a login hidden
// and each character that is not seen as itself escaped, and its refusal
// says its own cause: a login is blamed only where it is the fault.
TEST(RepositoryUrlCheck, TheRefusalShowsTheTextWithoutItsLoginAndSaysItsCause)
{
    const QString invalid = "is not a valid address";
    const QString loginInAddress = "holds a login that cannot be told apart from the address";
    const struct {
        QString text;
        QString shown;
        QString cause;
    } cases[] = {
        {.text = "http://alice:secret@repo.example\\@evil/", .shown = "http://***@evil/", .cause = loginInAddress},
        {.text = "alice:secret", .shown = "***", .cause = invalid},
        {.text = "http://host/r/.a/", .shown = "http://host/r/.a/",
         .cause = invalid + ": its path holds the segment \".a\" of a dot and one character, which the request "
                            "would carry as an empty one (\"/r/.a/x\" asks for \"/r//x\")"},
        // A ";" in the configuration file cut the value before its "@".
        {.text = "http://alice:secret", .shown = "http://***",
         .cause = invalid + ": its port is not a number from 0 to 65535 in digits alone"},
        {.text = "http://alice:secret@host:8O80/v/", .shown = "http://***/v/",
         .cause = invalid + ": its port is not a number from 0 to 65535 in digits alone"},
        {.text = "https://:secret@host/", .shown = "https://***@host/",
         .cause = invalid + ": it holds a password without a user name, which logs nobody in"},
        {.text = "http://host/r/../x/", .shown = "http://host/r/../x/",
         .cause = invalid + ": its path holds a \".\" or \"..\" segment, which the request would resolve away "
                            "(\"/r/../x/\" asks for \"/x/\")"},
        {.text = "file://h/repo/", .shown = "file://h/repo/",
         .cause = invalid + ": a file URL names a file of this machine, with no host (\"file:///srv/varo/\")"},
        {.text = "http://repo.example/a#b#c", .shown = "http://repo.example/a#b#c",
         .cause = invalid + ": it holds a second \"#\" after the one that begins its fragment (write it \"%23\")"},
        {.text = "http://repo.example/a\\b/", .shown = "http://repo.example/a\\b/",
         .cause = invalid + ": it holds a \"\\\", which browsers read as \"/\" (write it \"%5C\")"},
        {.text = "http:0/r/", .shown = "http:0/r/",
         .cause = invalid + ": it begins with \"http:\" and not with \"http://\" and a host, and a scheme's name is "
                            "never taken for a host"},
        {.text = "HTTP//repo.example/r/", .shown = "HTTP//repo.example/r/",
         .cause = invalid + ": it begins with \"HTTP//\" and not with \"http://\" and a host, and a scheme's name is "
                            "never taken for a host"},
        // What is not seen is named, and shown escaped.
        {.text = "https://alice:secret@host/a\u00A0b/", .shown = "https://***@host/a\\xa0b/",
         .cause = invalid + ": it holds a blank other than the ASCII one (U+00A0), which looks like a blank and is "
                            "another character"},
        {.text = "http://repo.example/r/\u200B/", .shown = "http://repo.example/r/\\u200b/",
         .cause = invalid + ": it holds a character that is not seen as itself (U+200B)"},
        {.text = "http://repo.example/r/\x7f/", .shown = "http://repo.example/r/\\x7f/",
         .cause = invalid + ": it holds a control character (U+007F)"},
        // A host's fault, whatever login stands before it.
        {.text = "http://exa mple.com/", .shown = "http://exa mple.com/",
         .cause = invalid + ": its host holds a blank, which no host name holds"},
        {.text = "http://alice@ex\u2665ample.com/r/", .shown = "http://***@ex\u2665ample.com/r/",
         .cause = invalid + ": its host holds \"\u2665\" (U+2665), which IDNA does not take in a host name"},
        {.text = "http://-b\u00FCcher.example/", .shown = "http://-b\u00FCcher.example/",
         .cause = invalid + ": a label of its host begins or ends with \"-\""},
        {.text = "http://b\u00FCcher_x.example/", .shown = "http://b\u00FCcher_x.example/",
         .cause = invalid + ": its host holds \"_\" (U+005F), which IDNA does not take in a host name"},
        {.text = "http://alice:secret@-repo.example/", .shown = "http://***@-repo.example/",
         .cause = invalid + ": a label of its host begins or ends with \"-\""},
        {.text = "http://repo..example/", .shown = "http://repo..example/",
         .cause = invalid + ": a label of its host is empty (\"..\", or a \".\" at its start)"},
        {.text = "http://repo*x.example/", .shown = "http://repo*x.example/",
         .cause = invalid + ": its host holds \"*\", which no host name holds"},
        {.text = "http://repo%zz.example/", .shown = "http://repo%zz.example/",
         .cause = invalid + ": its host holds \"%\", which no host name holds"},
        {.text = "http://127.1:8080/r/", .shown = "http://127.1:8080/r/",
         .cause = invalid + ": its host \"127.1\" is the IPv4 address 127.0.0.1 written short (write it "
                            "\"127.0.0.1\")"},
        {.text = "http://\u05D0x.example/", .shown = "http://\u05D0x.example/",
         .cause = invalid + ": a label of its host mixes characters written from right to left with others in a way "
                            "that IDNA does not take (RFC 5893)"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(repositoryUrlRefusal(each.text, read.error(), "nothing was stored."),
                  "The repository URL \"" + each.shown + "\" " + each.cause + "; nothing was stored.");
    }
}

// Hosts as current UTS 46 reads them: the capital sharp s is "ß", and a
// character that IDNA takes only beside certain others (RFC 5892, the
// CONTEXTO rules) is refused elsewhere, with the rule it breaks.
TEST(RepositoryUrlCheck, AHostIsReadAsCurrentIdnaReadsIt)
{
    const struct {
        QString host;
        QString url = {};   // empty: refused
        QString cause = {}; // of a refused one
    } cases[] = {
        {.host = "FA\u1E9E.de", .url = "http://xn--fa-hia.de/"},
        {.host = "fa\u00DF.de", .url = "http://xn--fa-hia.de/"},
        {.host = "fass.de", .url = "http://fass.de/"},
        {.host = "l\u00B7l.example", .url = "http://xn--ll-0ea.example/"},
        {.host = "host\u00B7example",
         .cause = "its host holds \"\u00B7\" (U+00B7), which a host name holds only between "
                  "two \"l\" (\"l\u00B7l\")"},
        {.host = "l\u00B7.example",
         .cause = "its host holds \"\u00B7\" (U+00B7), which a host name holds only between "
                  "two \"l\" (\"l\u00B7l\")"},
        {.host = "\u03B1\u0375\u03B2.example", .url = "http://xn--wva3je.example/"},
        {.host = "a\u0375b.example",
         .cause = "its host holds \"\u0375\" (U+0375), which a host name holds only before a "
                  "Greek letter"},
        {.host = "\u05D0\u05F3.example", .url = "http://xn--4db4e.example/"},
        {.host = "\u0628\u05F3.example",
         .cause = "its host holds \"\u05F3\" (U+05F3), which a host name holds only after "
                  "a Hebrew letter"},
        {.host = "\u0628\u05F4.example",
         .cause = "its host holds \"\u05F4\" (U+05F4), which a host name holds only after "
                  "a Hebrew letter"},
        {.host = "\u30A2\u30FBb.example", .url = "http://xn--b-eeu1m.example/"},
        {.host = "\u6F22\u30FBb.example", .url = "http://xn--b-hju699u.example/"},
        {.host = "a\u30FBb.example",
         .cause = "its host holds \"\u30FB\" (U+30FB), which a host name holds only in a label "
                  "that holds Hiragana, Katakana or Han"},
        {.host = "\u0628\u0661\u0662.example", .url = "http://xn--ngb8id.example/"},
        {.host = "\u0628\u06F1\u06F2.example", .url = "http://xn--ngb61bd.example/"},
        {.host = "\u0628\u0661\u06F3.example",
         .cause = "its host mixes the Arabic-Indic digits (U+0660 to U+0669) with "
                  "the extended ones (U+06F0 to U+06F9) in one label"},
        // Joiners stay refused, as every format character is.
        {.host = "a\u200Db.example",
         .cause = "it holds a character that is not seen as itself (U+200D)"},
        {.host = "col\u00B7lecci\u00F3.cat", .url = "http://xn--collecci-ioa91d.cat/"},
        // A label in IDNA's ASCII form is judged as the name it stands for.
        {.host = "xn--ll-0ea.example", .url = "http://xn--ll-0ea.example/"},
        {.host = "XN--FA-HIA.de", .url = "http://xn--fa-hia.de/"},
        {.host = "xn--hostexample-8sa.de",
         .cause = "its host's label \"xn--hostexample-8sa\" stands for \"host\u00B7example\", and its host holds "
                  "\"\u00B7\" (U+00B7), which a host name holds only between two \"l\" (\"l\u00B7l\")"},
        {.host = "xn--ab-3n4a.example",
         .cause = "its host's label \"xn--ab-3n4a\" stands for \"a\u30FBb\", and its host holds \"\u30FB\" "
                  "(U+30FB), which a host name holds only in a label that holds Hiragana, Katakana or Han"},
        {.host = "xn--ngb8i4r.example",
         .cause = "its host's label \"xn--ngb8i4r\" stands for \"\u0628\u0661\u06F3\", and its host mixes the "
                  "Arabic-Indic digits (U+0660 to U+0669) with the extended ones (U+06F0 to U+06F9) in one label"},
        {.host = "xn--kkg.de", .cause = "its host's label \"xn--kkg\" stands for \"\u1E9E\", which IDNA writes \"xn--zca\""},
        {.host = "xn--zz.example",
         .cause = "its host's label \"xn--zz\" is written as IDNA writes a name in Unicode and stands for none"},
        {.host = "\u00FC.xn--hostexample-8sa",
         .cause = "its host holds \"\u00B7\" (U+00B7), which a host name holds only between two \"l\" (\"l\u00B7l\")"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.host.toStdString());
        const std::expected<QUrl, UrlFault> read = readPlainUrl("http://" + each.host + "/");
        if (each.url.isEmpty()) {
            ASSERT_FALSE(read.has_value()) << read->toString().toStdString();
            EXPECT_EQ(urlFaultCause(read.error()), each.cause);
        } else {
            ASSERT_TRUE(read.has_value()) << urlFaultCause(read.error()).toStdString();
            EXPECT_EQ(read->toString(QUrl::FullyEncoded), each.url);
        }
    }
}

} // namespace
} // namespace zentor::util
