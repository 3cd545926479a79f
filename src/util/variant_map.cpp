/*
 * Fills only target's absent keys from source; present keys keep their values, even null ones.
 */
#include "util/variant_map.h"

namespace zentor::util {

void mergeMissingKeys(QVariantMap& target, const QVariantMap& source)
{
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        if (!target.contains(it.key()))
            target.insert(it.key(), it.value());
    }
}

} // namespace zentor::util
