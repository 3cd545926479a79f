#pragma once

#include <QString>
#include <optional>

namespace zentor::winsim {

// The Windows programs that package actions run. On this machine one
// stand-in program plays all of them, installed beside the program under
// each one's file name; its file name tells it which one it is.
enum class SystemTool {
    ServiceControl, // "sc"
    NetCommand, // "net"
    DriverInstaller, // "mebroskan_64", the maker's driver installer
};

// "sc", "net", "mebroskan_64": the tool's name in the stand-in's call log and rules.
QString systemToolName(SystemTool tool);

// The name with ".exe": the tool's file name.
QString systemToolFileName(SystemTool tool);

// The tool that a file name names, compared exactly.
std::optional<SystemTool> systemToolFromFileName(const QString& fileName);

// The exit status that stands for a Windows exit code. A process here ends
// with 8 bits of status: the code's low byte, or 255 for a failure whose low
// byte is 0, so that no failure ever reads as success. The tools print the
// whole code where Windows' tools print it.
int processExitStatus(int windowsExitCode);

// The tool beside the running program. Programs of the same names that stand
// elsewhere (Debian has an unrelated "sc" and "net" on PATH) are never used.
QString systemToolPath(SystemTool tool);

} // namespace zentor::winsim
