// How long verification takes over packages whose meta files are made to be
// costly to check: values and link paths past their bounds, which are
// refused, and ones of the longest length read, which are judged. Before
// those checks took time in proportion to the square of a value's length, a
// maintainer's address of 200,000 "@" held a check for close to a minute and
// a link target of 40,000 components for seconds. Target: each package
// judged within 1 s (the median of three rounds, signature check off); the
// program exits with 1 when one is not.
// Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/verify/meta_checks_bench
#include "verify/verify_tool.h"

#include "package/payload_reader.h"
#include "package/properties_parser.h"
#include "packages/package_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <variant>
#include <vector>

namespace {

using zentor::test::MetaPackage;
using zentor::test::PackageBuilder;
using zentor::test::PayloadBuilder;

constexpr int rounds = 3;
constexpr double targetSeconds = 1.0;

struct Input {
    const char* name;
    std::function<PayloadBuilder()> payload;
};

PayloadBuilder withMaintainers(const QString& maintainers)
{
    return PayloadBuilder().metaPackage(MetaPackage{.maintainers = maintainers}).dataFile("InstallDirectory/a", "a");
}

PayloadBuilder withLink(const QString& target)
{
    return PayloadBuilder()
        .metaPackage(MetaPackage{})
        .dataFile("InstallDirectory/a", "a")
        .symlinks(QMap<QString, QString>{{"data/InstallDirectory/l", target}});
}

// Links through forty links whose targets lead back where they lie the
// longest way: every check of such a link would walk forty long targets.
PayloadBuilder withLinksThroughLongTargets(int links)
{
    QString roundabout = ".";
    while (roundabout.size() + 2 <= zentor::PayloadReader::maxLinkPathLength)
        roundabout += "/.";
    QString text;
    QString throughAll;
    for (int link = 0; link < 40; ++link) {
        text += QString("data/InstallDirectory/f%1: %2\n").arg(link).arg(roundabout);
        throughAll += QString("f%1/").arg(link);
    }
    for (int link = 0; link < links; ++link)
        text += QString("data/InstallDirectory/x%1: %2y\n").arg(link).arg(throughAll);
    return PayloadBuilder().metaPackage(MetaPackage{}).dataFile("InstallDirectory/a", "a").symlinks(text);
}

const int longestValue = zentor::PropertiesParser::maxValueLength;
const int longestLink = zentor::PayloadReader::maxLinkPathLength;

const Input inputs[] = {
    {"maintainer address of 200,000 @", [] { return withMaintainers("a <" + QString(200000, '@')); }},
    {"maintainer address of @ at the longest value",
     [] { return withMaintainers("a <" + QString(longestValue - 4, QLatin1Char('@')) + ">"); }},
    {"dependencies at the longest value",
     [] {
         return PayloadBuilder()
             .metaPackage(MetaPackage{.extraLines = {"Depends: aa" + QString(",a").repeated((longestValue - 2) / 2)}})
             .dataFile("InstallDirectory/a", "a");
     }},
    {"link target of 40,000 components", [] { return withLink(QString("a/").repeated(40000) + "x"); }},
    {"link target at the longest path", [] { return withLink(QString("a/").repeated(longestLink / 2 - 1) + "x"); }},
    {"meta/symlinks of 17,392 backslashes",
     [] { return PayloadBuilder().metaPackage(MetaPackage{}).symlinks(QString(17392, '\\')); }},
    {"20,000 links through 40 long targets", [] { return withLinksThroughLongTargets(20000); }},
};

QString verdict(const pkgverify::VerifyTool::Result& result)
{
    if (const auto* error = std::get_if<pkgverify::VerifyTool::Error>(&result))
        return QStringLiteral("unreadable: ") + error->message.left(80);
    const auto& issues = std::get<pkgverify::VerifyTool::Issues>(result);
    if (issues.isEmpty())
        return QStringLiteral("valid");
    return pkgverify::VerifyTool::checkName(issues.front().check) + QStringLiteral(": ") +
           issues.front().messages.front().left(80);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    pkgverify::VerifyTool verifier;
    verifier.setCheckEnabled(pkgverify::VerifyTool::PackageSignature, false);
    verifier.setCheckEnabled(pkgverify::VerifyTool::PackageName, false);
    bool allInTime = true;
    for (const Input& input : inputs) {
        const QString path = folder.filePath(QStringLiteral("input.zentor"));
        if (!PackageBuilder().payload(input.payload()).writeTo(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::vector<double> seconds;
        QString outcome;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            outcome = verdict(verifier.verify(path));
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        }
        std::sort(seconds.begin(), seconds.end());
        const double median = seconds[rounds / 2];
        allInTime = allInTime && median <= targetSeconds;
        std::printf("%-48s %8.3f s  %s\n", input.name, median, qPrintable(outcome));
    }
    std::printf(allInTime ? "every package judged within %.1f s\n" : "a package took longer than %.1f s\n",
                targetSeconds);
    return allInTime ? 0 : 1;
}
