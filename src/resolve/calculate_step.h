#pragma once

#include "resolve/calculation_result.h"
#include "step/operation_step.h"

#include <QObject>

#include <atomic>
#include <expected>

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::step {

// Turns requested package names into a plan: what to install and remove,
// what is there already, what cannot be done and how large it is. The
// calculation runs synchronously inside calculate on the main thread; its
// plan or error always arrives later, from the event loop.
class CalculateStep : public OperationStep {
    Q_OBJECT
public:
    enum class Error {
        // The registry is inconsistent.
        CurruptedDatabase = 0,
        // A dependency carries a version constraint.
        UnsupportedFeatures = 1,
    };
    Q_ENUM(Error)

    explicit CalculateStep(registry::PackageRegistry* registry);

    // Each is fatal while the step is working.
    void setPackagesToInstall(const PackageNames& names);
    void setPackagesToRemove(const PackageNames& names);
    void setUpgrade(bool upgrade);

    // A running calculation cannot be stopped.
    void abort() override;
    bool isWorking() const override;

public slots:
    void calculate();

signals:
    void calculated(zentor::step::CalculationResult result);
    void error(zentor::step::CalculateStep::Error code);

private slots:
    void onCalculated(zentor::step::CalculationResult result);
    void onError(zentor::step::CalculateStep::Error code);

private:
    void checkNotWorking() const;
    std::expected<CalculationResult, Error> calculateInstallAndRemoval() const;
    std::expected<CalculationResult, Error> calculateUpgrade() const;

    registry::PackageRegistry* registry;
    bool upgrade = false;
    PackageNames packagesToInstall;
    PackageNames packagesToRemove;
    std::atomic<bool> working = false;
};

// The key name of an error value, as the operations print it.
QString errorKeyName(CalculateStep::Error code);
// The key name followed by what it means where the log alone said it
// ("UnsupportedFeatures: a package depends on ..."), as the front end tells
// a failed calculation.
QString errorText(CalculateStep::Error code);

} // namespace zentor::step

Q_DECLARE_METATYPE(zentor::step::CalculateStep::Error)
