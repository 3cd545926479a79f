#pragma once

#include "action_recorder.h"
#include "scratch_registry.h"
#include "scripted_actions.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace zentor::testing {

// A registry of installed packages with recorded actions, for the step
// tests. Every action of these helpers is named by its label (see
// actionLabel): the kind and the text given here.
class StepFixture : public ::testing::Test {
protected:
    static inline const QString installDirectory = QStringLiteral("/opt/suite");

    int install(const QString& name) { return recorder.installPackage(name); }

    // "win-driver:<inf>", phase 0.
    int driver(int packageId, const QString& inf);
    // "win-service:<name>", phase 0.
    int service(int packageId, const QString& name);
    // "win-registry:<key>", phase 1.
    int registryValue(int packageId, const QString& key);
    // "win-set-event:<name>", phase 10.
    int event(int packageId, const QString& name);
    // "debug-message:<text>", phase 0.
    int message(int packageId, const QString& text);

    // Waits, processing events, until the condition holds; false after ten seconds.
    static bool waitFor(const std::function<bool()>& condition);

    ScratchRegistry scratch;
    registry::PackageRegistry registry{scratch.create()};
    ActionRecorder recorder{registry};
    ScriptedActions actions;
};

} // namespace zentor::testing
