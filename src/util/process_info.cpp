/*
 * Registers ProcessInfo and its vector with Qt's meta-type system under the given names.
 */
#include "util/process_info.h"

namespace zentor::util {

void registerProcessInfoMetaTypes()
{
    qRegisterMetaType<ProcessInfo>("zentor::util::ProcessInfo");
    qRegisterMetaType<QVector<ProcessInfo>>("QVector<util::ProcessInfo>");
}

} // namespace zentor::util
