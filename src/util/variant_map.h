#pragma once

#include <QVariantMap>

namespace zentor::util {

// Adds every entry of source whose key target lacks; target's own entries win.
void mergeMissingKeys(QVariantMap& target, const QVariantMap& source);

} // namespace zentor::util
