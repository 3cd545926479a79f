#include "qt_printers.h"
#include "settings/ini_value_text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zentor::iniValueText;
using zentor::IniValueFault;
using zentor::readIniValue;

namespace {

// What Qt's settings, which wrote and read the configuration file before,
// read from a line "Key=<text>".
QVariant readByQt(const QByteArray& text)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("zentor.config");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("Key=" + text + "\n") < 0)
        return QStringLiteral("(not written)");
    file.close();
    QSettings qt(path, QSettings::IniFormat);
    qt.setIniCodec("UTF-8");
    return qt.value("Key");
}

} // namespace

// A value's text reads as Qt's settings read it: blanks around it and
// around each text of a list dropped, but not those an escape or quotes
// keep; escapes of C; "@" forms of a text; an empty value is a text.
TEST(IniValueText, ReadsAsQtsSettingsRead)
{
    const struct {
        QByteArray text;
        QVariant value;
    } cases[] = {
        {.text = "", .value = QString("")},
        {.text = "  info \t", .value = QString("info")},
        {.text = "\"  spaced  \"", .value = QString("  spaced  ")},
        {.text = "a=1, \"b,c\" ,d", .value = QStringList{"a=1", "b,c", "d"}},
        {.text = "a,", .value = QStringList{"a", ""}},
        {.text = "x\\t ", .value = QString("x\t")},
        {.text = "\\x69nfo \\151 \\\\ \\\" \\?", .value = QString("info i \\ \" ?")},
        {.text = "PW\\xff20\\x31", .value = QString("PW\uFF201")},
        {.text = "\\xd83d\\xde00", .value = QString("\U0001F600")},
        {.text = "b\xC3\xBC" "cher#1", .value = QString("b\u00FCcher#1")},
        {.text = "\"a #b\"", .value = QString("a #b")},
        {.text = "@@at", .value = QString("@at")},
        {.text = "@String(a\\0b)", .value = QString(QStringLiteral("a") + QChar(0) + "b")},
        {.text = "@Invalid()", .value = QVariant()},
        {.text = "@other", .value = QString("@other")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        const std::expected<QVariant, IniValueFault> read = readIniValue(each.text);
        ASSERT_TRUE(read) << read.error().written.toStdString();
        EXPECT_EQ(*read, each.value);
        EXPECT_EQ(read->isNull(), each.value.isNull());
        EXPECT_EQ(readByQt(each.text).toStringList(), each.value.toStringList());
    }
}

// What is written reads back as the value, for this reader and for Qt's
// settings alike: what the reader would take otherwise is quoted or
// escaped, and every character outside ASCII is written as UTF-8 but
// those that do not show.
TEST(IniValueText, WritesWhatReadsBackAsTheValue)
{
    const struct {
        QVariant value;
        QByteArray text;
    } cases[] = {
        {.value = QString("http://h/r/"), .text = "http://h/r/"},
        {.value = QString("http://h/a;b/"), .text = "\"http://h/a;b/\""},
        {.value = QString("*.debug=false"), .text = "\"*.debug=false\""},
        {.value = QString(" lead"), .text = "\" lead\""},
        {.value = QString("a #b"), .text = "\"a #b\""},
        {.value = QString("a#b"), .text = "a#b"},
        {.value = QString("q\"b\\s"), .text = "q\\\"b\\\\s"},
        {.value = QString("t\tn\nz") + QChar(1) + "a", .text = "t\\tn\\nz\\x1\\x61"},
        {.value = QString(QStringLiteral("a") + QChar(0) + "1"), .text = "@String(a\\0\\x31)"},
        {.value = QString("@home"), .text = "@@home"},
        {.value = QString("\u00E9\u20AC\U0001F600"), .text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {.value = QString(QChar(0xFEFF)) + "x" + QChar(0x85), .text = "\\xfeffx\\x85"},
        {.value = true, .text = "true"},
        {.value = QStringList{"one"}, .text = "one"},
        {.value = QStringList{"a", "b,c", ""}, .text = "a, \"b,c\", "},
        {.value = QStringList{"a", "#b"}, .text = "a, \"#b\""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(iniValueText(each.value), each.text);
        const QStringList expected = each.value.userType() == QMetaType::QStringList
            ? each.value.toStringList()
            : QStringList{each.value.toString()};
        const std::expected<QVariant, IniValueFault> read = readIniValue(each.text);
        ASSERT_TRUE(read) << read.error().written.toStdString();
        EXPECT_EQ(read->toStringList(), expected);
        EXPECT_EQ(readByQt(each.text).toStringList(), expected);
    }
}

// Each part of a value is looked at once: the file is read at every start,
// and a long list (a few hundred kilobytes of logging rules) must not hold
// every command up.
TEST(IniValueText, ALongValueReadsInTimeThatGrowsWithItsLength)
{
    constexpr int parts = 300000;
    const struct {
        const char* name;
        QByteArray part;
        int texts;
    } shapes[] = {
        {.name = "a list", .part = "a,", .texts = parts + 1},
        {.name = "escapes between texts", .part = "a\\\\", .texts = 1},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray text = shape.part.repeated(parts) + "a";
        QElapsedTimer timer;
        timer.start();
        const std::expected<QVariant, IniValueFault> read = readIniValue(text);
        // Well under a second; a look to the value's end from each part took
        // a minute.
        EXPECT_LT(timer.elapsed(), 10000);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->toStringList().size(), shape.texts);
    }
}
