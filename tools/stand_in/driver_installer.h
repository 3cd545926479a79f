#pragma once

#include <QStringList>

namespace zentor::tools {

// Plays the maker's driver installer on the simulated driver store:
//   install -rescan -force -install-win32-services -install-kernel-services
//     -register-dlls -reboot-required-event=E -found-device-event=F
//     [-temp-down-service=S]... [-always-down-service=S]... INF
//   uninstall -rescan -force-in-use -reboot-required-event=E
//     -found-device-event=F [-temp-down-service=S]... [-always-down-service=S]... INF
// exactly so, each item one argument; the events are named "zentor_" and a
// braced UUID. Install stores the INF unless a byte-identical copy is there,
// uninstall removes the stored copy; then, when signalRebootEvent, the E event
// is signalled as a real installer does when Windows asks for a restart.
// Gives 0 on success, else Windows' error code.
int runDriverInstaller(const QStringList& arguments, bool signalRebootEvent);

} // namespace zentor::tools
