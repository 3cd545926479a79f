/*
 * Tests a code point for Unicode's control category, using Qt's character data.
 */
#include "verify/shown_names.h"

#include <QChar>

namespace pkgverify {

bool isControlCharacter(char32_t character)
{
    return QChar::category(character) == QChar::Other_Control;
}

} // namespace pkgverify
