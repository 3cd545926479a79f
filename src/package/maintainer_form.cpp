#include "package/maintainer_form.h"

namespace zentor {

bool isMaintainerForm(const QString& text)
{
    // The name holds no "<", so the first one opens the address, behind
    // the blank that ends the name.
    const int open = text.indexOf(QLatin1Char('<'));
    if (open < 2 || text[open - 1] != QLatin1Char(' '))
        return false;
    if (QStringView(text).left(open - 1).contains(QLatin1Char('>')))
        return false;
    const QStringView address = QStringView(text).mid(open + 1);
    if (!address.endsWith(QLatin1Char('>')))
        return false;
    const QStringView inside = address.chopped(1);
    if (inside.contains(QLatin1Char('\n')))
        return false;
    // The first "@" after the address's first character; none before the
    // last character means none has something on either side.
    const int at = int(inside.indexOf(QLatin1Char('@'), 1));
    return at > 0 && at < inside.size() - 1;
}

} // namespace zentor
