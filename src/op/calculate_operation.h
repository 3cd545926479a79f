#pragma once

#include "op/operation.h"
#include "resolve/calculate_step.h"

#include <QString>

#include <memory>

namespace zentor::io {
class InputOutput;
}

namespace zentor::registry {
class PackageRegistry;
}

namespace zentor::op {

// The "calculate" command: shows what an install, uninstall or upgrade would
// do, category by category, without doing it.
class CalculateOperation : public Operation {
    Q_OBJECT
public:
    // The installation directory is kept but not needed by this command.
    CalculateOperation(QString installDir, std::shared_ptr<io::InputOutput> io);

    void setRegistry(registry::PackageRegistry* registry) { this->registry = registry; }
    void setWithEmpty(bool withEmpty) { this->withEmpty = withEmpty; }
    void setPackagesToInstall(const QVector<PackageName>& names) { installNames = names; }
    void setPackagesToRemove(const QVector<PackageName>& names) { removeNames = names; }
    void setUpgrade(bool upgrade) { this->upgrade = upgrade; }

    void exec() override;

private slots:
    void onCalculated(zentor::step::CalculationResult result);
    void onError(zentor::step::CalculateStep::Error code);

private:
    void printNames(const QString& key, const QVector<PackageName>& names);
    void printSize(const QString& key, qint64 size);

    registry::PackageRegistry* registry = nullptr;
    QString installDir;
    std::shared_ptr<io::InputOutput> io;
    bool withEmpty = false;
    QVector<PackageName> installNames;
    QVector<PackageName> removeNames;
    bool upgrade = false;
    std::unique_ptr<step::CalculateStep> step;
};

} // namespace zentor::op
