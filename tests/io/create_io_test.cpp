/*
 * Checks createIo and the text IO. Both text formats yield a TextIo whose logged ANSI flag follows
 * the format, and its creation and destruction are logged. An unsupported format ends the process.
 * The tests also pin the exact locked-files prompt with and without the t option, and check that
 * redundant abort subscribe and unsubscribe calls only warn.
 */
#include "io/create_io.h"
#include "io/text_io.h"
#include "message_capture.h"

#include <gtest/gtest.h>

namespace {

using zentor::options::OutputFormat;

TEST(CreateIo, TextFlavoursFollowTheFormat)
{
    for (const auto& [format, ansi] : {std::pair{OutputFormat::AnsiText, "true"}, std::pair{OutputFormat::PlainText, "false"}}) {
        MessageCapture log;
        auto io = zentor::io::createIo(format, {});
        ASSERT_NE(dynamic_cast<zentor::io::TextIo*>(io.get()), nullptr);
        // A text IO turns down a command repeat request.
        EXPECT_FALSE(io->requestCommandRepeat());
        // Resetting before the log comparison puts the destruction message into the expected list.
        io.reset();
        EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("Creating IO object for format: %1")
                                                .arg(format == OutputFormat::AnsiText ? "AnsiText" : "PlainText"),
                                            QStringLiteral("Text IO created. Ansi: %1").arg(ansi),
                                            "Text IO destroyed."}));
    }
}

TEST(CreateIoDeathTest, UnknownFormatEndsTheProcess)
{
    // The cast gives an enum value createIo does not support; EXPECT_DEATH runs it in a child
    // process and matches the fatal message as a regular expression, hence the escaped dot.
    EXPECT_DEATH(zentor::io::createIo(static_cast<OutputFormat>(3), {}), "Unsupported output format\\.");
}

TEST(TextIo, LockedFilesMenu)
{
    EXPECT_EQ(zentor::io::TextIo::lockedFilesPrompt({"[12] editor.exe", "[14] viewer.exe"}, false),
              "The following processes need to be closed to continue:\n"
              "[12] editor.exe\n"
              "[14] viewer.exe\n"
              "\n"
              "[t/r/a/i/p]\n"
              " t: Terminate and then restart them\n"
              " r: Retry and check again\n"
              " a: Abort current operation\n"
              " i: Ignore locked files and continue\n"
              " p: Postpone the operation to after next reboot or restart");
    // With true as the second argument, the t option and its line are left out, so the choice list
    // becomes [r/a/i/p].
    EXPECT_EQ(zentor::io::TextIo::lockedFilesPrompt({"[12] editor.exe"}, true),
              "The following processes need to be closed to continue:\n"
              "[12] editor.exe\n"
              "\n"
              "[r/a/i/p]\n"
              " r: Retry and check again\n"
              " a: Abort current operation\n"
              " i: Ignore locked files and continue\n"
              " p: Postpone the operation to after next reboot or restart");
}

TEST(TextIo, AbortSubscriptionTwiceOrWithoutOneOnlyWarns)
{
    MessageCapture log;
    zentor::io::TextIo io(false);
    // Unsubscribing before any subscription and the second subscribe each only warn; only the
    // first subscribe and the last unsubscribe reach the console notifier, which logs its own
    // subscribe and unsubscribe messages.
    io.unsubscribeAbort();
    io.subscribeAbort();
    io.subscribeAbort();
    io.unsubscribeAbort();
    EXPECT_EQ(log.texts().count("Text IO is not subscribed to abort notification."), 1);
    EXPECT_EQ(log.texts().count("Text IO is already subscribed to abort notification."), 1);
    EXPECT_EQ(log.texts().count("Subscribed to abort signal."), 1);
    EXPECT_EQ(log.texts().count("Unsubscribed from abort signal."), 1);
}

} // namespace
