#include "util/repository_url_check.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace zentor::util {
namespace {

// The refusal shows the text as typed with all that could be a login
// hidden, and says what is wrong with it.
TEST(RepositoryUrlCheck, TheRefusalShowsTheTextAsTypedWithoutItsLogin)
{
    const struct {
        QString text;
        UrlFault fault;
        QString refusal;
    } cases[] = {
        {.text = "http://alice:secret@host:8O80/v/",
         .fault = UrlFault::LoginInAddress,
         .refusal = "The repository URL \"http://***/v/\" holds a login that cannot be told apart from the address; "
                    "nothing was stored."},
        {.text = "https://alice:secret@host/a\u00A0b/",
         .fault = UrlFault::LoginInAddress,
         .refusal = "The repository URL \"https://***@host/a\u00A0b/\" holds a login that cannot be told apart from the "
                    "address; nothing was stored."},
        {.text = "https://:secret@host/",
         .fault = UrlFault::PasswordWithoutUser,
         .refusal = "The repository URL \"https://***@host/\" is not a valid address: it holds a password without a "
                    "user name, which logs nobody in; nothing was stored."},
        {.text = "http://host/r/../x/",
         .fault = UrlFault::DotSegment,
         .refusal = "The repository URL \"http://host/r/../x/\" is not a valid address: its path holds a \".\" or "
                    "\"..\" segment, which the request would resolve away (\"/r/../x/\" asks for \"/x/\"); nothing "
                    "was stored."},
        {.text = "http://host/r/.a/",
         .fault = UrlFault::SegmentRequestedOtherwise,
         .refusal = "The repository URL \"http://host/r/.a/\" is not a valid address: its path holds a segment of a "
                    "dot and one character, which the request would carry as an empty one (\"/r/.a/x\" asks for "
                    "\"/r//x\"); nothing was stored."},
        {.text = "http://exa mple.com/",
         .fault = UrlFault::NotAnAddress,
         .refusal = "The repository URL \"http://exa mple.com/\" is not a valid address; nothing was stored."},
        // A ";" in the configuration file cut the value before its "@".
        {.text = "http://alice:secret",
         .fault = UrlFault::NotAnAddress,
         .refusal = "The repository URL \"http://***\" is not a valid address; nothing was stored."},
        {.text = "alice:secret",
         .fault = UrlFault::NotAnAddress,
         .refusal = "The repository URL \"***\" is not a valid address; nothing was stored."},
        {.text = "file://h/repo/",
         .fault = UrlFault::FileOnAHost,
         .refusal = "The repository URL \"file://h/repo/\" is not a valid address: a file URL names a file of this "
                    "machine, with no host (\"file:///srv/varo/\"); nothing was stored."},
    };
    for (const auto& each : cases) {
        const std::expected<QUrl, UrlFault> read = readPlainUrl(each.text);
        EXPECT_TRUE(!read && read.error() == each.fault) << each.text.toStdString();
        EXPECT_EQ(repositoryUrlRefusal(each.text, each.fault, "nothing was stored."), each.refusal);
    }
}

} // namespace
} // namespace zentor::util
