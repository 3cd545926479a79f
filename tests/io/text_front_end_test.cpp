/*
 * Tests the text front end by running a driver process. Each test passes a flavour ("plain" or
 * "ansi") and then a script of commands with their arguments. It may write answers to the
 * process's input, then waits for the process to finish and compares everything it printed with
 * the expected bytes. The ansi flavour keeps a single progress line, erasing it before each other
 * message and redrawing it afterwards. Prompt answers and query results show up in the driver's
 * errors text, which the tests search rather than compare whole.
 */
#include "driver_process.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFrontEnd, PlainWritesEachLineAsItComes)
{
    // Each command takes its arguments from the items after it: pair takes two texts, list takes a
    // name, a count and that many values, and table takes a title, a row count and that many
    // key-value pairs. A pair of "<null>" texts prints with " - " instead of ": ", and an empty
    // key prints as "<empty>". A "<null>" table title drops the title line and the indentation,
    // and each table ends with a blank line.
    DriverProcess driver({"plain", "comment", "hello", "warning", "careful", "pair", "first", "second",
                          "pair", "<null>", "<null>", "pair", "", "v", "list", "names", "2", "a", "b",
                          "list", "none", "0", "progress", "10", "progress", "20", "table", "<null>", "1", "k", "v",
                          "table", "", "1", "k", "v", "table", "Sizes", "2", "k1", "v1", "k2", "v2", "reboot",
                          "repeat"});
    ASSERT_TRUE(driver.finish());
    EXPECT_EQ(driver.remainingOutput(),
              "hello\n"
              "Warning: careful\n"
              "first: second\n"
              "<null> - <null>\n"
              "<empty>: v\n"
              "There are 2 value(s) for names:\n"
              "- a\n"
              "- b\n"
              "There are 0 value(s) for none:\n"
              "Progress: 10%\n"
              "Progress: 20%\n"
              "k: v\n"
              "\n"
              ":\n"
              "    k: v\n"
              "\n"
              "Sizes:\n"
              "    k1: v1\n"
              "    k2: v2\n"
              "\n"
              "PC reboot is required to finish the installation\n");
    // The repeat query prints nothing; its false answer is visible only in the driver's errors
    // text.
    EXPECT_TRUE(driver.errors().contains("repeat: false"));
}

TEST(TextFrontEnd, AnsiKeepsOneProgressLineBelowTheMessages)
{
    DriverProcess driver({"ansi", "progress", "10", "comment", "c", "progress", "20", "warning", "w",
                          "ask-username", "r", "comment", "x", "progress", "100", "comment", "after"});
    // Answers the username prompt so the script can go on.
    driver.write("bob\n");
    ASSERT_TRUE(driver.finish());
    // Moves the cursor to column 1 and clears the whole line.
    const QByteArray erase = "\x1b[1G\x1b[2K";
    // Each message first erases the progress line, prints itself and then redraws the line. A
    // prompt is not followed by a redraw, so the next comment erases an empty line. Reaching 100%
    // ends the progress line with a line break, after which messages print without erasing.
    EXPECT_EQ(driver.remainingOutput(),
              "Progress: 10%" + erase + "c\n"
              "Progress: 10%" + erase + "Progress: 20%" + erase + "\x1b[93mWarning: \x1b[0mw\n"
              "Progress: 20%" + erase + "Username (in r): \n"
              + erase + "x\n"
              "Progress: 20%" + erase + "Progress: 100%\n"
              "after\n");
}

// A value that repeats the one shown says nothing new: a list of thousands
// of packages would otherwise print thousands of equal lines.
TEST(TextFrontEnd, ProgressIsPrintedOnlyWhenItsValueChanges)
{
    // The second 55 is dropped even with a comment in between, while 56 and the return to 55 are
    // changes and print.
    DriverProcess plain({"plain", "progress", "55", "progress", "55", "comment", "c", "progress", "55", "progress",
                         "56", "progress", "55"});
    ASSERT_TRUE(plain.finish());
    EXPECT_EQ(plain.remainingOutput(), "Progress: 55%\nc\nProgress: 56%\nProgress: 55%\n");

    // After the comment the 55 line is redrawn, so the repeated 55 adds nothing; 100 closes the
    // line and the second 100 is dropped.
    DriverProcess ansi({"ansi", "progress", "55", "progress", "55", "comment", "c", "progress", "55", "progress",
                        "100", "progress", "100"});
    ASSERT_TRUE(ansi.finish());
    const QByteArray erase = "\x1b[1G\x1b[2K";
    EXPECT_EQ(ansi.remainingOutput(), "Progress: 55%" + erase + "c\nProgress: 55%" + erase + "Progress: 100%\n");
}

TEST(TextFrontEnd, PromptsAreAnsweredFromAPipe)
{
    // For ask-locked, the second number is how many process lines follow. With a first number of 1
    // the menu offers no t choice; with 0, as in a later test, it does.
    DriverProcess driver({"plain", "ask-username", "R", "ask-password", "anna", "R", "ask-locked", "1", "1",
                          "[7] app.exe", "ask-username", "S", "ask-password", "anna", "T"});
    // Three answers for the first three prompts; the last two prompts meet the end of input. The
    // "\r" before the password's line break is not part of the answer.
    driver.write("  bob  \npw\r\n  p  \n");
    ASSERT_TRUE(driver.finish());
    EXPECT_EQ(driver.remainingOutput(),
              "Username (in R): \n"
              "Password for anna (in R): \n"
              "\n"
              "The following processes need to be closed to continue:\n"
              "[7] app.exe\n"
              "\n"
              "[r/a/i/p]\n"
              " r: Retry and check again\n"
              " a: Abort current operation\n"
              " i: Ignore locked files and continue\n"
              " p: Postpone the operation to after next reboot or restart: \n"
              "Username (in S): \n"
              "Password for anna (in T): \n"
              "\n");
    const QString errors = driver.errors();
    // Blanks are kept in a user name and trimmed from a menu choice; the end
    // of input gives an empty answer to a line's question, which gives a
    // login up, and no answer to the password's: nothing is sent.
    for (const char* answer : {"answer[R]:   bob  \n", "answer[anna]: pw\n", "answer[locked]: p\n", "answer[S]: \n",
                               "answer[anna]: <none>\n"})
        EXPECT_TRUE(errors.contains(answer)) << answer << "\n" << errors.toStdString();
}

} // namespace

// Texts from outside cannot move the cursor, clear the screen or forge a
// line of their own: their control characters show as escapes, in both
// flavours, while the front end's own layout stays.
TEST(TextFrontEnd, ShowsControlCharactersOfGivenTextsAsEscapes)
{
    // An erase-screen sequence, a line break, a carriage return and the C1 character 0x9b.
    const QString forged = QString("\x1b[2J\nInstalled: x\r") + QChar(0x9b);
    const QByteArray shown = "\\x1b[2J\\nInstalled: x\\r\\x9b";
    for (const char* flavour : {"plain", "ansi"}) {
        SCOPED_TRACE(flavour);
        DriverProcess driver({flavour, "comment", forged, "pair", forged, forged, "list", forged, "1", forged,
                              "table", forged, "1", forged, forged, "ask-username", forged, "ask-password", forged,
                              forged, "ask-locked", "0", "2", forged, "[7] app"});
        // Empty answers for the three prompts.
        driver.write("\n\n\n");
        ASSERT_TRUE(driver.finish());
        // Only the given texts are escaped; separators, indentation, prompt wording and the menu
        // print as they are.
        EXPECT_EQ(driver.remainingOutput(),
                  shown + "\n"
                  + shown + ": " + shown + "\n"
                  "There are 1 value(s) for " + shown + ":\n"
                  "- " + shown + "\n"
                  + shown + ":\n"
                  "    " + shown + ": " + shown + "\n"
                  "\n"
                  "Username (in " + shown + "): \n"
                  "Password for " + shown + " (in " + shown + "): \n"
                  "\n"
                  "The following processes need to be closed to continue:\n"
                  + shown + "\n"
                  "[7] app\n"
                  "\n"
                  "[t/r/a/i/p]\n"
                  " t: Terminate and then restart them\n"
                  " r: Retry and check again\n"
                  " a: Abort current operation\n"
                  " i: Ignore locked files and continue\n"
                  " p: Postpone the operation to after next reboot or restart: \n");
    }
}

TEST(TextFrontEnd, AnsiShowsControlCharactersOfAWarningAfterItsColouredPrefix)
{
    DriverProcess driver({"ansi", "warning", "\x1b[0mfree\x07"});
    ASSERT_TRUE(driver.finish());
    // The prefix's own colour codes stay real, while the text's escape and bell characters are
    // shown escaped.
    EXPECT_EQ(driver.remainingOutput(), "\x1b[93mWarning: \x1b[0m\\x1b[0mfree\\x07\n");
}
