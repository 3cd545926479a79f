#include "registry/readable_copy_redactions.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The copy judges only the locations whose bytes may read an "@": a
// location that it leaves out must be one whose login-free form is itself.
// Each character, in the place of a login's "@" and of its ":", and each
// shape of them that a reading may take for one.
TEST(ReadableCopyRedactions, NoLocationThatLosesALoginIsLeftOutUnjudged)
{
    const dovrel4::util::CopyRedaction locations = zentor::registry::loginsHiddenInCopy().front();
    ASSERT_EQ(locations.column, "location");
    QStringList shapes{"http://alice:secret@h/p.zentor"};
    for (char16_t code = 0; code < 0x3000; ++code) {
        shapes << "http://alice:secret" + QString(QChar(code)) + "h/p.zentor"
               << "http://alice" + QString(QChar(code)) + "secret@h/p.zentor";
    }
    shapes << "http://alice:secret%40h/" << "http://alice:secret%2540h/" << "http://alice:secret%u0040h/"
           << "http://alice:secret%EF%BC%A0h/" << "http://alice:secret\uFF20h/" << "http://alice:secret\uFE6Bh/"
           << "http://alice:secret\u24D0h/" << "http://alice%EF%BC%9Asecret%EF%BC%A0h/";

    int leftOut = 0;
    for (const QString& shape : std::as_const(shapes)) {
        const QByteArray utf8 = shape.toUtf8();
        if (locations.mayChange(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
            continue;
        ++leftOut;
        EXPECT_EQ(locations.redacted(shape), shape);
    }
    // Those whose one character in the place of the "@" is ASCII other than
    // "@" and "%".
    EXPECT_EQ(leftOut, 0x80 - 2);
}

} // namespace
