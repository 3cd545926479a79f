#pragma once

#include "registry/package_registry.h"
#include "step/operation_step.h"
#include "types/action.h"
#include "types/names.h"

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace zentor::step {

// One checked action: its package and the row id of its record, which tells
// two actions of one kind apart.
struct ActionIdentifier {
    PackageName package;
    int actionId = 0;

    bool operator==(const ActionIdentifier&) const = default;
};

// "package/id" in double quotes, without blanks.
QDebug operator<<(QDebug debug, const ActionIdentifier& action);

// Checks whether the recorded actions of installed packages are still in
// effect, one after another on a worker thread, without changing anything.
//
// It lives on the main thread, which alone reads the registry. Every checked
// action gets one actionChecked; one actionsCheckFinished ends the request,
// synchronously when there is nothing to check. false means that the check
// could not be made (a package not installed exactly once, actions that
// could not be read), not that an action is invalid; the step is then
// aborted. Names that arrive during a run are checked after it, and only the
// last run reports.
class CheckActionsStep : public OperationStep {
    Q_OBJECT
public:
    // What checks an action: checkAction, unless a test puts its own function
    // in place (before the first request).
    using Checker = std::function<bool(const types::Action&)>;

    CheckActionsStep(registry::PackageRegistry* registry, QString installDirectory);
    // Waits for a running check to end.
    ~CheckActionsStep() override;

    void setChecker(Checker checker);

    // Waits for the check in hand, then stops for good; nothing to undo.
    void abort() override;
    bool isWorking() const override;

signals:
    void actionsCheckFinished(bool success);
    void actionChecked(zentor::step::ActionIdentifier action, bool success);

public slots:
    void checkActions(zentor::PackageName package);
    void checkActions(QVector<zentor::PackageName> packages);
    void onActionsCheckFinished(bool success);

private:
    struct Entry {
        PackageName package;
        int actionId;
        types::Action action;
    };

    void runChecks();
    void checksWorker(const std::vector<Entry>& entries);
    void joinWorker();

    registry::PackageRegistry* registry;
    QString installDirectory;
    QVector<PackageName> requests;
    std::thread worker;
    // Written by abort(), read by the worker after each check.
    std::atomic<bool> aborted{false};
    Checker checker;
};

} // namespace zentor::step

Q_DECLARE_METATYPE(zentor::step::ActionIdentifier)
