#include "package/maintainer_form.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zentor {
namespace {

// Every text of up to seven characters made of the characters that matter
// to the form, each call to the next.
template <typename Visit>
void forEachShortText(const QString& alphabet, const Visit& visit)
{
    QString text;
    const auto extend = [&](const auto& self, int left) -> void {
        visit(text);
        if (left == 0)
            return;
        for (const QChar character : alphabet) {
            text.append(character);
            self(self, left - 1);
            text.chop(1);
        }
    };
    extend(extend, 7);
}

// The form as the pattern that the one-pass reading replaces wrote it, which
// took minutes on long addresses: both must judge every text alike. A value
// never ends with a line feed (the parser simplifies it), where the
// pattern's "$" would have let one through.
TEST(MaintainerForm, JudgesEveryShortTextAsThePatternDid)
{
    const QRegularExpression pattern(QStringLiteral("^[^<>]+ <.+@.+>$"));
    int judged = 0;
    forEachShortText(QStringLiteral("a <>@\n"), [&](const QString& text) {
        if (text.endsWith(QLatin1Char('\n')))
            return;
        ++judged;
        ASSERT_EQ(isMaintainerForm(text), pattern.match(text).hasMatch()) << text.toStdString();
    });
    EXPECT_GT(judged, 200000);
}

TEST(MaintainerForm, ReadsNamesAndAddresses)
{
    const struct {
        const char* text;
        bool maintainer;
    } cases[] = {
        {.text = "Jane Doe <jane@example.com>", .maintainer = true},
        {.text = "J <a@b>", .maintainer = true},
        {.text = "Jane <jane@@example.com>", .maintainer = true},
        {.text = "Jane <@example.com>", .maintainer = false},
        {.text = "Jane <jane@>", .maintainer = false},
        {.text = "Jane <jane.example.com>", .maintainer = false},
        {.text = "Jane<jane@example.com>", .maintainer = false},
        {.text = " <jane@example.com>", .maintainer = false},
        {.text = "Ja>ne <jane@example.com>", .maintainer = false},
        {.text = "Jane <jane@example.com", .maintainer = false},
        {.text = "Jane <jane@example.com> x", .maintainer = false},
        {.text = "Jane <ja\nne@example.com>", .maintainer = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isMaintainerForm(QString::fromUtf8(c.text)), c.maintainer);
    }
}

} // namespace
} // namespace zentor
