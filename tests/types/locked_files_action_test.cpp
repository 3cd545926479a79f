/*
 * Checks that parseLockedFilesAction accepts exactly four lower-case words and rejects "ask", a
 * capitalised word, a leading blank and the empty string.
 */
#include "types/locked_files_action.h"

#include <gtest/gtest.h>

namespace zentor::options {
namespace {

TEST(LockedFilesAction, KnowsExactlyItsFourWords)
{
    EXPECT_EQ(parseLockedFilesAction("abort"), LockedFilesAction::Abort);
    EXPECT_EQ(parseLockedFilesAction("ignore"), LockedFilesAction::Ignore);
    EXPECT_EQ(parseLockedFilesAction("postpone"), LockedFilesAction::Postpone);
    EXPECT_EQ(parseLockedFilesAction("terminate"), LockedFilesAction::Terminate);
    for (const QString word : {"ask", "Abort", " abort", ""})
        EXPECT_EQ(parseLockedFilesAction(word), std::nullopt) << word.toStdString();
}

} // namespace
} // namespace zentor::options
