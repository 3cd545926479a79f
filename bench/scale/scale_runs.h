#pragma once

#include "runner/zentor_runner.h"

#include <QList>
#include <QMap>
#include <QString>

#include <vector>

namespace zentor::test {
class BackgroundServer;
}

namespace zentor::bench {

class OfferedList;
class SmallPackages;

struct ScaleSettings {
    int rounds = 3;
    QList<int> installCounts;
    QList<int> checkCounts;
    QString program = support::ZentorRunner::programPath();
};

// One size of the offered list, with or without constrained dependencies.
struct ScaleCase {
    int size = 0;
    bool constrained = false;

    QString name() const;
    auto operator<=>(const ScaleCase&) const = default;
};

// What one case measured, by label: one value per round.
class Samples {
public:
    void add(const QString& label, double value) { values[label].push_back(value); }
    bool has(const QString& label) const { return values.contains(label); }
    // NaN when nothing was measured under the label.
    double median(const QString& label) const;

private:
    QMap<QString, std::vector<double>> values;
};

// The labels of the measurements; times in seconds, memory in MiB.
namespace label {
inline const QString update = QStringLiteral("update");
inline const QString updateMemory = QStringLiteral("update MiB");
inline const QString updateAgain = QStringLiteral("update again");
inline const QString updateAgainMemory = QStringLiteral("update again MiB");
inline const QString curl = QStringLiteral("curl");
inline const QString curlMemory = QStringLiteral("curl MiB");
inline const QString sqlite3Load = QStringLiteral("sqlite3 load");
inline const QString sqlite3LoadMemory = QStringLiteral("sqlite3 load MiB");
inline const QString sqlite3Replace = QStringLiteral("sqlite3 replace");
inline const QString sqlite3ReplaceMemory = QStringLiteral("sqlite3 replace MiB");
inline const QString searchAll = QStringLiteral("search, JSON");
inline const QString searchAllMemory = QStringLiteral("search, JSON MiB");
inline const QString sqlite3Select = QStringLiteral("sqlite3 select");
inline const QString searchOne = QStringLiteral("search one");
inline const QString show = QStringLiteral("show");
inline const QString calculate = QStringLiteral("calculate install");
inline const QString version = QStringLiteral("--version");
inline const QString integrityCheck = QStringLiteral("integrity check");
QString install(int count);
QString uninstall(int count);
QString dpkgInstall(int count);
QString dpkgRemove(int count);
QString check(int installed);
QString dpkgVerify(int installed);
} // namespace label

// Runs every measurement of one case: the list is written and served as
// "/repo/zentor-metadata.json" beside the small packages.
Samples measureCase(const ScaleSettings& settings, const OfferedList& list, const SmallPackages& small,
                    const test::BackgroundServer& server, const QString& workFolder);

} // namespace zentor::bench
