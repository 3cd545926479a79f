/*
 * Tests filterRulesText, which joins rule entries into one text with one rule per line. It splits
 * entries at semicolons and at a written backslash-n. A second test feeds the joined text to
 * QLoggingCategory to check that every rule from a joined entry takes effect.
 */
#include "logging/filter_rules.h"
#include "qt_printers.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using zentor::logging::filterRulesText;

namespace {

// Debug is off for these categories by default, so only a rule can turn it on.
Q_LOGGING_CATEGORY(firstLog, "zentor.first", QtInfoMsg)
Q_LOGGING_CATEGORY(secondLog, "zentor.second", QtInfoMsg)

} // namespace

TEST(FilterRules, SplitsEntriesAtSemicolonsAndWrittenLineBreaks)
{
    // In the raw-string case the entry holds a backslash and an n, not a line break, yet it splits
    // the same way.
    const struct {
        QStringList entries;
        QString text;
    } cases[] = {
        {.entries = {"*.debug=false"}, .text = "*.debug=false"},
        {.entries = {"zentor.first.debug=true;zentor.second.debug=true"},
         .text = "zentor.first.debug=true\nzentor.second.debug=true"},
        {.entries = {R"(zentor.first.debug=true\nzentor.second.debug=true)"},
         .text = "zentor.first.debug=true\nzentor.second.debug=true"},
        {.entries = {"a=true", "b=false;c=true"}, .text = "a=true\nb=false\nc=true"},
        {.entries = {}, .text = ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(filterRulesText(test.entries), test.text) << test.text.toStdString();
}

TEST(FilterRules, EachJoinedRuleTakesEffect)
{
    for (const QString entry : {"zentor.first.debug=true;zentor.second.debug=true",
                                R"(zentor.first.debug=true\nzentor.second.debug=true)"}) {
        // Later rules override earlier ones, so both categories end up debug-enabled only if both
        // debug=true rules were split out.
        QLoggingCategory::setFilterRules(filterRulesText({"*.debug=false", entry}));
        EXPECT_TRUE(firstLog().isDebugEnabled()) << entry.toStdString();
        EXPECT_TRUE(secondLog().isDebugEnabled()) << entry.toStdString();
    }
    QLoggingCategory::setFilterRules(filterRulesText({"*.debug=false"}));
    EXPECT_FALSE(firstLog().isDebugEnabled());
    EXPECT_TRUE(firstLog().isInfoEnabled());
    // A null text drops the rules set here so other tests start without them.
    QLoggingCategory::setFilterRules(QString());
}
