/*
 * Each helper fills one action row of a fixed kind with fixed test paths or values plus the given
 * text, records it for a package, and returns what the recorder returns. A bounded wait processes
 * events for the tests.
 */
#include "actions_step_fixture.h"

#include <QTest>

namespace zentor::testing {

int StepFixture::driver(int packageId, const QString& inf)
{
    registry::WinDriverActionRow row;
    // The row gets a path under InstallDirectory/drivers, while the action's label uses only the
    // given name.
    row.inf = QStringLiteral("InstallDirectory/drivers/") + inf;
    return recorder.record(packageId, row);
}

int StepFixture::service(int packageId, const QString& name)
{
    registry::WinServiceActionRow row;
    row.target = QStringLiteral("InstallDirectory/bin/service.exe");
    row.name = name;
    return recorder.record(packageId, row);
}

int StepFixture::registryValue(int packageId, const QString& key)
{
    registry::WinRegistryActionRow row;
    row.entry = QStringLiteral("HKLM/SOFTWARE/Suite");
    row.key = key;
    row.value = QStringLiteral("1");
    row.type = QStringLiteral("REG_DWORD");
    return recorder.record(packageId, row);
}

int StepFixture::event(int packageId, const QString& name)
{
    registry::WinSetEventActionRow row;
    row.name = name;
    return recorder.record(packageId, row);
}

int StepFixture::message(int packageId, const QString& text)
{
    registry::DebugMessageActionRow row;
    row.text = text;
    return recorder.record(packageId, row);
}

bool StepFixture::waitFor(const std::function<bool()>& condition)
{
    // Keeps processing events while polling the condition, and returns false once 10000 ms pass
    // without it holding.
    return QTest::qWaitFor(condition, 10000);
}

} // namespace zentor::testing
