// The program at the sizes of real repositories: offered lists of 10^4, 10^5
// and 10^6 packages (with and without version-constrained dependencies),
// each timed in one run beside the tools a user would otherwise use:
//   update (time and peak memory)      curl of the metadata + sqlite3 loading
//                                      the same rows in one transaction
//   search of everything, JSON (time   sqlite3 selecting the same fields
//     and peak memory)
//   search of one name, show,          opening: zentor --version + sqlite3
//   calculate install of one package     PRAGMA integrity_check
//   install / uninstall of K small     dpkg -i / dpkg -r of K small .debs on
//   packages (K = 10, 100, 1000)         a scratch root
//   check with 100 and 2,000 installed dpkg --verify with as many installed
// Targets: update at 10^6 at most 256 MiB and 1.1 times the tools; the
// per-package cost of install and uninstall at 10^5 at most 1.5 times its
// cost at 2,000; calculate and show at 10^6 at most 3 times opening; check
// linear in the installed packages; search of everything in JSON at most 2
// times sqlite3 and 64 MiB at every size, of one name at most 2 times opening. Every figure is the
// median of a few rounds. See README.md for the options.
#include "offered_list.h"
#include "scale_report.h"
#include "scale_runs.h"
#include "small_packages.h"

#include "background_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using zentor::bench::OfferedList;
using zentor::bench::ScaleCase;

namespace {

QList<int> numbers(const QString& list)
{
    QList<int> values;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << item.toInt();
    return values;
}

int largest(const QList<int>& values)
{
    int result = 0;
    for (const int value : values)
        result = std::max(result, value);
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"sizes", "Sizes of the offered list, comma-separated.", "list", "10000,100000,1000000"},
        {"variants", "plain, constrained or both, comma-separated.", "list", "plain,constrained"},
        {"rounds", "Rounds of every measurement.", "count", "3"},
        {"install", "Numbers of small packages to install and uninstall.", "list", "10,100,1000"},
        {"check", "Numbers of installed packages to check.", "list", "100,2000"},
        {"program", "The zentor binary to measure (default: the one built).", "path"},
        {"cache", "Folder for the small package files, kept between runs.", "path"},
    });
    parser.process(application);

    zentor::bench::ScaleSettings settings;
    settings.rounds = parser.value("rounds").toInt();
    settings.installCounts = numbers(parser.value("install"));
    settings.checkCounts = numbers(parser.value("check"));
    if (parser.isSet("program"))
        settings.program = QFileInfo(parser.value("program")).absoluteFilePath();
    const int smallCount = std::max(largest(settings.installCounts), largest(settings.checkCounts));

    QTemporaryDir work;
    const QString cache = parser.isSet("cache") ? parser.value("cache") : work.filePath("small-packages");
    const zentor::bench::SmallPackages small(cache, smallCount);
    const zentor::test::BackgroundServer server([&](zentor::test::LoopbackServer& loopback) {
        for (int k = 0; k < smallCount; ++k)
            loopback.serveFile("/repo/" + OfferedList::smallFileName(k), small.zentorFile(k));
    });

    zentor::bench::ScaleReport report;
    std::printf("zentor: %s; %d rounds\n", qPrintable(settings.program), settings.rounds);
    for (const int size : numbers(parser.value("sizes"))) {
        for (const QString& variant : parser.value("variants").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const ScaleCase scaleCase{size, variant == QLatin1String("constrained")};
            const OfferedList list(size, smallCount, scaleCase.constrained);
            report.add(scaleCase, zentor::bench::measureCase(settings, list, small, server, work.path()));
            report.printCase(scaleCase);
        }
    }
    return report.printTargets() ? 0 : 1;
}
