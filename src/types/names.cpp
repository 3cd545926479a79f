/*
 * Registers both name types under their qualified names.
 */
#include "types/names.h"

namespace zentor {

void registerNameMetaTypes()
{
    qRegisterMetaType<PackageName>("zentor::PackageName");
    qRegisterMetaType<ActionName>("zentor::ActionName");
}

} // namespace zentor
