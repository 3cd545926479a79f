/*
 * Turns the medians of each measured case into printed comparisons against the peer tools, and
 * gives a verdict on a fixed set of targets. printCase prints one stored case's rows as soon as it
 * has been measured. printTargets walks all stored cases at the end: it judges the update and
 * lookup targets of the million case, the search and check targets of every case, and the install
 * and uninstall growth of the 100,000 case against the 2,000 case of the same variant. A label
 * with no samples has a NaN median, and judge counts NaN as no verdict, so unmeasured targets
 * neither pass nor fail.
 */
#include "scale_report.h"

#include <cmath>
#include <cstdio>

namespace zentor::bench {

namespace {

// Peak memory of an update, in MiB.
constexpr double updateMemoryTarget = 256;
// Update time divided by curl plus sqlite3 time.
constexpr double updateRatioTarget = 1.1;
// Upper limit for check growth and for install and uninstall growth relative to dpkg.
constexpr double perPackageGrowthTarget = 1.5;
// Limit for show and calculate against the opening cost.
constexpr double oneNameRatioTarget = 3;
constexpr double searchRatioTarget = 2;
// Search holds one package at a time: its peak stays this low at every size.
constexpr double searchMemoryTarget = 64;
// Sizes are compared exactly, so these targets apply only to cases of exactly these sizes.
constexpr int millionSize = 1000000;
constexpr int hundredThousandSize = 100000;
constexpr int baselineSize = 2000;

// The cost of merely starting a program and opening a registry: the zentor --version time plus the
// sqlite3 integrity check time. With 0.02 s and 0.05 s, this gives 0.07 s, so a show of 0.15 s has
// a ratio of 2.14.
double opening(const Samples& samples)
{
    return samples.median(label::version) + samples.median(label::integrityCheck);
}

// curl and sqlite3 run one after the other, so the peers' peak is the larger of the two rather
// than their sum.
double peerMemory(const Samples& samples, const QString& sqlite3Memory)
{
    return std::max(samples.median(label::curlMemory), samples.median(sqlite3Memory));
}

void printComparison(const char* what, double zentor, const char* peer, double peerValue)
{
    // A NaN median from an unmeasured label prints as nan in place of a figure, along with its
    // ratio.
    std::printf("  %-34s %9.3f s | %-28s %9.3f s | ratio %6.2f\n", what, zentor, peer, peerValue, zentor / peerValue);
}

void printUpdate(const Samples& samples, const char* what, const QString& time, const QString& memory,
                 const QString& sqlite3Time, const QString& sqlite3Memory)
{
    // Time is a sum because the peers' work is sequential: fetching, then loading.
    const double peer = samples.median(label::curl) + samples.median(sqlite3Time);
    std::printf("  %-34s %9.3f s %8.1f MiB | curl + sqlite3 %9.3f s %6.1f MiB | ratio %6.2f\n", what,
                samples.median(time), samples.median(memory), peer, peerMemory(samples, sqlite3Memory),
                samples.median(time) / peer);
}

// Seconds per package of a measurement over `count` packages.
double perPackage(const Samples& samples, const QString& label, int count)
{
    // For example, 2.5 s over 1000 packages gives 0.0025 s, printed as 2.50 ms.
    return samples.median(label) / count;
}

// Prints the target and whether it holds; NaN (a case not measured) is no verdict.
bool judge(const QString& what, double value, double target)
{
    // Returns true without printing, so an unmeasured value never turns the overall result false.
    if (std::isnan(value))
        return true;
    const bool met = value <= target;
    std::printf("  %-70s %8.2f (target <= %.2f) %s\n", qPrintable(what), value, target, met ? "met" : "MISSED");
    return met;
}

} // namespace

void ScaleReport::printCase(const ScaleCase& scaleCase) const
{
    // std::map::at throws for a case never added, so this must follow add for the same case.
    const Samples& samples = cases.at(scaleCase);
    std::printf("== %s\n", qPrintable(scaleCase.name()));
    printUpdate(samples, "update into an empty registry", label::update, label::updateMemory, label::sqlite3Load,
                label::sqlite3LoadMemory);
    printUpdate(samples, "update over the stored list", label::updateAgain, label::updateAgainMemory,
                label::sqlite3Replace, label::sqlite3ReplaceMemory);
    printComparison("search, everything, JSON", samples.median(label::searchAll), "sqlite3 select",
                    samples.median(label::sqlite3Select));
    std::printf("  %-34s %9.1f MiB\n", "search, everything, JSON, peak", samples.median(label::searchAllMemory));
    for (const QString& one : {label::searchOne, label::show, label::calculate})
        printComparison(qPrintable(one + QStringLiteral(" of one package")), samples.median(one),
                        "--version + integrity check", opening(samples));
    // Only powers of ten up to 100,000 are looked for, so other install counts are measured but
    // not printed here.
    for (int count = 1; count <= 100000; count *= 10) {
        // Install and uninstall samples are added in the same rounds, so the install label stands
        // for both.
        if (!samples.has(label::install(count)))
            continue;
        for (const auto& [zentor, dpkg] : {std::pair{label::install(count), label::dpkgInstall(count)},
                                           std::pair{label::uninstall(count), label::dpkgRemove(count)}})
            std::printf("  %-22s %9.3f s, %7.2f ms a package | %-14s %9.3f s, %7.2f ms a package\n",
                        qPrintable(zentor), samples.median(zentor), 1000 * perPackage(samples, zentor, count),
                        qPrintable(dpkg), samples.median(dpkg), 1000 * perPackage(samples, dpkg, count));
    }
    for (const int installed : {100, 2000}) {
        if (samples.has(label::check(installed)))
            printComparison(qPrintable(label::check(installed)), samples.median(label::check(installed)),
                            qPrintable(label::dpkgVerify(installed)), samples.median(label::dpkgVerify(installed)));
    }
    // Flushing makes each case's rows appear while the next case is still running, even when
    // output goes to a pipe.
    std::fflush(stdout);
}

bool ScaleReport::printTargets() const
{
    std::printf("== targets\n");
    bool met = true;
    for (const auto& [scaleCase, samples] : cases) {
        const QString name = scaleCase.name() + QStringLiteral(": ");
        // The update, show and calculate targets are judged only for the case of exactly 10^6
        // packages.
        if (scaleCase.size == millionSize) {
            for (const auto& [time, memory, sqlite3Time, sqlite3Memory] :
                 {std::tuple{label::update, label::updateMemory, label::sqlite3Load, label::sqlite3LoadMemory},
                  std::tuple{label::updateAgain, label::updateAgainMemory, label::sqlite3Replace,
                             label::sqlite3ReplaceMemory}}) {
                // judge is called before && met, so every target is evaluated and printed even
                // after one has failed; the other order would short-circuit and skip it.
                met = judge(name + time + QStringLiteral(", peak MiB"), samples.median(memory), updateMemoryTarget)
                    && met;
                met = judge(name + time + QStringLiteral(" / curl + sqlite3"),
                            samples.median(time) / (samples.median(label::curl) + samples.median(sqlite3Time)),
                            updateRatioTarget)
                    && met;
            }
            for (const QString& one : {label::show, label::calculate})
                met = judge(name + one + QStringLiteral(" / opening"), samples.median(one) / opening(samples),
                            oneNameRatioTarget)
                    && met;
        }
        met = judge(name + QStringLiteral("search, JSON / sqlite3 select"),
                    samples.median(label::searchAll) / samples.median(label::sqlite3Select), searchRatioTarget)
            && met;
        met = judge(name + QStringLiteral("search, JSON, peak MiB"), samples.median(label::searchAllMemory),
                    searchMemoryTarget)
            && met;
        met = judge(name + QStringLiteral("search one / opening"), samples.median(label::searchOne) / opening(samples),
                    searchRatioTarget)
            && met;
        // Checking 2000 installed handles 20 times the packages of checking 100, so this compares
        // per-package cost: 1.0 s against 0.04 s gives 1.0 / 0.8 = 1.25, within 1.5.
        met = judge(name + QStringLiteral("check 2000 / (20 x check 100)"),
                    samples.median(label::check(2000)) / (20 * samples.median(label::check(100))),
                    perPackageGrowthTarget)
            && met;
        // Install and uninstall growth is judged only for the 100,000 case, against its 2,000
        // baseline.
        if (scaleCase.size != hundredThousandSize)
            continue;
        // The baseline must be of the same variant; without a 2,000 case in the measured sizes,
        // nothing more is judged for this case.
        const auto baseline = cases.find(ScaleCase{baselineSize, scaleCase.constrained});
        if (baseline == cases.end())
            continue;
        // The two sizes are measured apart, under whatever load the machine
        // has then: each is taken against dpkg's same work in its own run.
        for (int count = 1; count <= 100000; count *= 10) {
            for (const auto& [operation, dpkg] : {std::pair{label::install(count), label::dpkgInstall(count)},
                                                  std::pair{label::uninstall(count), label::dpkgRemove(count)}}) {
                if (!samples.has(operation) || !baseline->second.has(operation))
                    continue;
                // The same count at both sizes divides out, so the growth of total times equals
                // the growth of per-package cost.
                const double growth = samples.median(operation) / baseline->second.median(operation);
                const double dpkgGrowth = samples.median(dpkg) / baseline->second.median(dpkg);
                std::printf("  %-70s %8.2f (dpkg's: %.2f)\n",
                            qPrintable(name + operation + QStringLiteral(", per package / at 2000 offered")), growth,
                            dpkgGrowth);
                // Dividing by dpkg's growth cancels the machine load that differed between the two
                // runs: a zentor growth of 1.8 against dpkg's 1.4 gives 1.29, which is met.
                met = judge(name + operation + QStringLiteral(", the same against dpkg's"), growth / dpkgGrowth,
                            perPackageGrowthTarget)
                    && met;
            }
        }
    }
    // The final line and the return value are what main turns into the exit code.
    std::printf("%s\n", met ? "all targets met" : "a target was missed");
    return met;
}

} // namespace zentor::bench
