// Runs the locked-files workaround step over the real detector and the JSON
// front end on this process's standard streams, so that a test can play the
// front end through real pipes:
//
//   locked_files_driver FILE...
//
// The step's outcome goes to stderr ("processed", "aborted", "postponed" or
// "error: TEXT"), then "done" once the detector, destroyed, has started again
// what the step ended. stdout belongs to the front end.

#include "io/create_io.h"
#include "io/standard_streams.h"
#include "step/locked_files_workaround_step.h"
#include "util/locked_files_detector.h"

#include <QCoreApplication>
#include <QTimer>

using namespace zentor::step;
using zentor::io::InputOutput;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::shared_ptr<InputOutput> frontEnd =
        zentor::io::createIo(zentor::options::OutputFormat::Json, zentor::io::JsonIoConfig{});
    std::unique_ptr<zentor::util::LockedFilesDetector> detector = zentor::util::createLockedFilesDetector();
    if (!detector->setFiles(app.arguments().mid(1)))
        return 2;
    {
        LockedFilesWorkaroundIoChooser chooser{std::shared_ptr<InputOutput>(frontEnd)};
        LockedFilesWorkaroundStep step(detector.get(), &chooser);
        const auto finish = [&app](const QString& outcome) {
            ::io::printErrorLine(outcome);
            app.quit();
        };
        QObject::connect(&step, &LockedFilesWorkaroundStep::processed, [&] { finish("processed"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::aborted, [&] { finish("aborted"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::postponed, [&] { finish("postponed"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::error,
                         [&](const QString& text) { finish("error: " + text); });
        QTimer::singleShot(0, &step, [&step] { step.process(); });
        app.exec();
    }
    detector.reset();
    ::io::printErrorLine("done");
    return 0;
}
