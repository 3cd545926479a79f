#include "winsim/system_tool.h"

#include <QCoreApplication>
#include <QDir>
#include <array>

namespace zentor::winsim {

namespace {

constexpr std::array tools{SystemTool::ServiceControl, SystemTool::NetCommand, SystemTool::DriverInstaller};

} // namespace

QString systemToolName(SystemTool tool)
{
    switch (tool) {
    case SystemTool::ServiceControl:
        return QStringLiteral("sc");
    case SystemTool::NetCommand:
        return QStringLiteral("net");
    case SystemTool::DriverInstaller:
        return QStringLiteral("mebroskan_64");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

QString systemToolFileName(SystemTool tool)
{
    return systemToolName(tool) + QStringLiteral(".exe");
}

std::optional<SystemTool> systemToolFromFileName(const QString& fileName)
{
    for (const SystemTool tool : tools) {
        if (fileName == systemToolFileName(tool))
            return tool;
    }
    return std::nullopt;
}

int processExitStatus(int windowsExitCode)
{
    if (windowsExitCode == 0)
        return 0;
    const int lowByte = windowsExitCode & 0xff;
    // For example 0x1234 keeps its low byte and exits 0x34 (52), while 0x200, whose low byte is 0,
    // exits 255.
    return lowByte != 0 ? lowByte : 0xff;
}

QString systemToolPath(SystemTool tool)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(systemToolFileName(tool));
}

} // namespace zentor::winsim
