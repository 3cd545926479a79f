/*
 * Tests the locked-files workaround step against a fake detector and either a fake front end,
 * reached through the I/O chooser, or a chooser scripted in the test. Each rig owns its front end,
 * chooser, detector and step, and records the step's four end signals as text in the order they
 * come, so a case compares one list. The detector is given the lists its queries return in turn
 * and counts its list and shutdown calls. The front end is queued with answers, with no answer, or
 * with a deferred answer the test gives later. Most cases run processEvents before checking,
 * because a chosen answer reaches the step only from the event loop.
 */
#include "fake_input_output.h"
#include "fake_locked_files_detector.h"
#include "message_capture.h"
#include "qt_printers.h"
#include "step/locked_files_workaround_step.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zentor;
using step::LockedFilesWorkaroundChooser;
using step::LockedFilesWorkaroundStep;
using Choice = LockedFilesWorkaroundChooser::Choice;
using Info = util::LockedFilesDetector::LockedFilesInfo;

namespace {

// Builds a detector answer with one application and one service holding files; the pids reappear
// in the expected question lines, e.g. 4242 with editor.exe gives "[4242] editor.exe".
Info editorAndSpooler(bool restartRequired = false)
{
    Info info;
    info.processes = {{"editor.exe", 4242}};
    info.services = {{"Print Spooler", 880}};
    info.restartRequired = restartRequired;
    return info;
}

// A chooser that hands out the choices it is given, one per question.
class ScriptedChooser final : public LockedFilesWorkaroundChooser {
public:
    // Consumed from the front, one per question, so a test must script at least as many choices as
    // the step will ask questions.
    std::deque<Choice> choices;
    int questions = 0;

    // Both arguments are ignored and the future is returned already fulfilled, so the path the
    // step takes depends only on the scripted value.
    std::unique_ptr<zel_future::Future<Choice>> choose(const QStringList&, bool) override
    {
        ++questions;
        auto [future, promise] = zel_future::makeFutureAndPromise<Choice>();
        promise->setValue(choices.front());
        choices.pop_front();
        return std::move(future);
    }
};

// One step over the front end, with the signals it emitted in order.
struct WorkaroundRig {
    // Connecting in the constructor, before any process() call, means a signal emitted inside
    // process() itself is still recorded.
    WorkaroundRig()
    {
        QObject::connect(&step, &LockedFilesWorkaroundStep::aborted, [this] { emitted.append("aborted"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::processed, [this] { emitted.append("processed"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::postponed, [this] { emitted.append("postponed"); });
        QObject::connect(&step, &LockedFilesWorkaroundStep::error,
                         [this](const QString& text) { emitted.append("error: " + text); });
    }

    // Each entry is the argument list of one askLockedFilesChoice call on the fake; below, the
    // first argument is the restart flag as "true" or "false" and the rest are holder lines.
    QVector<QStringList> questions() const { return io->argumentsOf("askLockedFilesChoice"); }

    std::shared_ptr<test::FakeInputOutput> io = std::make_shared<test::FakeInputOutput>();
    // The chooser is given its own shared_ptr, converted to the I/O interface, while the rig keeps
    // the fake type for queueing answers and reading calls.
    step::LockedFilesWorkaroundIoChooser chooser{std::shared_ptr<io::InputOutput>(io)};
    FakeLockedFilesDetector detector;
    // The step holds pointers to the detector and chooser declared above it; members are destroyed
    // in reverse order, so the step goes before them.
    LockedFilesWorkaroundStep step{&detector, &chooser};
    QStringList emitted;
};

// Each TEST_F gets a fresh rig with its members in scope; table cases that need a fresh rig per
// row build a local WorkaroundRig instead.
class WorkaroundTest : public ::testing::Test, protected WorkaroundRig {};

// The text recorded when the answer cannot be turned into a choice or the front end gives no
// answer.
const QString readError = "error: Failed to read the choice for locked files workaround.";

} // namespace

// An answer is taken only as a whole word or its first letter, case ignored; spaces around it, a
// prefix such as "term", another letter or an empty answer give no choice.
TEST(ChoiceFromAnswer, TakesTheTenWordsInAnyCaseAndNothingElse)
{
    const struct {
        QString answer;
        std::optional<Choice> choice;
    } cases[] = {
        {.answer = "t", .choice = Choice::Terminate},
        {.answer = "Terminate", .choice = Choice::Terminate},
        {.answer = "TERMINATE", .choice = Choice::Terminate},
        {.answer = "a", .choice = Choice::Abort},
        {.answer = "abort", .choice = Choice::Abort},
        {.answer = "R", .choice = Choice::Retry},
        {.answer = "retry", .choice = Choice::Retry},
        {.answer = "i", .choice = Choice::Ignore},
        {.answer = "IGNORE", .choice = Choice::Ignore},
        {.answer = "p", .choice = Choice::Postpone},
        {.answer = "postPone", .choice = Choice::Postpone},
        {.answer = " t", .choice = std::nullopt},
        {.answer = "t ", .choice = std::nullopt},
        {.answer = "", .choice = std::nullopt},
        {.answer = "term", .choice = std::nullopt},
        {.answer = "x", .choice = std::nullopt},
        {.answer = "0", .choice = std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(step::choiceFromAnswer(test.answer), test.choice) << '"' << test.answer.toStdString() << '"';
}

// Each row builds its own rig, so queued answers and recorded signals do not carry over between
// rows.
TEST(WorkaroundAnswers, EachAnswerEndsThePassWithItsSignal)
{
    const struct {
        std::optional<QString> answer; // none: the front end gives no answer
        QString signal;
        int shutdowns;
    } cases[] = {
        {.answer = "T", .signal = "processed", .shutdowns = 1},
        {.answer = "terminate", .signal = "processed", .shutdowns = 1},
        {.answer = "a", .signal = "aborted", .shutdowns = 0},
        {.answer = "Abort", .signal = "aborted", .shutdowns = 0},
        {.answer = "i", .signal = "processed", .shutdowns = 0},
        {.answer = "ignore", .signal = "processed", .shutdowns = 0},
        {.answer = "p", .signal = "postponed", .shutdowns = 0},
        {.answer = "POSTPONE", .signal = "postponed", .shutdowns = 0},
        {.answer = " t", .signal = readError, .shutdowns = 0},
        {.answer = "", .signal = readError, .shutdowns = 0},
        {.answer = "later", .signal = readError, .shutdowns = 0},
        {.answer = std::nullopt, .signal = readError, .shutdowns = 0},
    };
    for (const auto& test : cases) {
        WorkaroundRig run;
        run.detector.lists = {editorAndSpooler()};
        if (test.answer)
            run.io->queueAnswer(*test.answer);
        else
            run.io->queueNoAnswer();
        // Shutdown reports failure in every row, yet "T" still ends in processed after one
        // shutdown call, so the signal does not depend on the shutdown's result.
        run.detector.shutdownResult = false;

        run.step.process();
        // One pass of the event loop is enough here: none of these answers is a retry, so each row
        // asks exactly once.
        QCoreApplication::processEvents();

        const std::string label = test.answer ? test.answer->toStdString() : "<no answer>";
        EXPECT_EQ(run.emitted, QStringList{test.signal}) << label;
        EXPECT_EQ(run.detector.shutdownCalls, test.shutdowns) << label;
        EXPECT_EQ(run.questions().size(), 1) << label;
    }
}

// With restartRequired set, the first argument is "true"; applications come before services, each
// as "[pid] name".
TEST_F(WorkaroundTest, AsksWithOneLinePerHolderApplicationsFirst)
{
    detector.lists = {editorAndSpooler(true)};
    io->queueAnswer("t");
    step.process();
    QCoreApplication::processEvents();
    EXPECT_EQ(questions(), (QVector<QStringList>{{"true", "[4242] editor.exe", "[880] Print Spooler"}}));
    EXPECT_EQ(detector.shutdownCalls, 1) << "t is taken even when a restart is required";
}

TEST_F(WorkaroundTest, RetryAsksAgainOnlyAfterThePassHasReturned)
{
    // One list per pass: the first has holders, the two retried passes find none.
    detector.lists = {editorAndSpooler(), Info{}, Info{}};
    io->queueAnswer("r");
    io->queueAnswer("retry");
    io->queueAnswer("i");
    step.process();
    // process() asks the first question at once but emits nothing until the answer is delivered.
    EXPECT_EQ(questions().size(), 1);
    EXPECT_TRUE(emitted.isEmpty());

    // Each answer is taken from the event loop, and a retry asks from there.
    QCoreApplication::processEvents();
    // Two rounds are run before the second question is checked, since both the retry answer and
    // the new question come from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(questions().size(), 2);
    // An empty Info lists no holders and needs no restart, so only the flag is passed.
    EXPECT_EQ(questions().last(), QStringList{"false"}) << "asked again with nobody holding a file";
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The second retry and the final "i" need further rounds; three questions and three list calls
    // follow from two retries and one ending answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(questions().size(), 3);
    EXPECT_EQ(emitted, QStringList{"processed"});
    EXPECT_EQ(detector.listCalls, 3);
}

TEST_F(WorkaroundTest, AChoiceOutsideTheListAsksAgain)
{
    ScriptedChooser scripted;
    // Choice(7) is none of the named choices; the step asks again instead of ending the pass, and
    // Postpone answers the second question.
    scripted.choices = {Choice(7), Choice::Postpone};
    LockedFilesWorkaroundStep other(&detector, &scripted);
    bool postponed = false;
    QObject::connect(&other, &LockedFilesWorkaroundStep::postponed, [&] { postponed = true; });
    other.process();
    EXPECT_FALSE(postponed);
    // Four rounds let the rejected choice, the new question and its answer pass through the event
    // loop.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
    EXPECT_TRUE(postponed);
    EXPECT_EQ(scripted.questions, 2);
}

TEST_F(WorkaroundTest, APresetAnswersWithoutAsking)
{
    // A preset is taken without asking, and its signal comes within process(), since no
    // processEvents is run. An empty list still ends in aborted or postponed for those presets,
    // while a failed query (nullopt) ends in processed whatever the preset.
    const struct {
        Choice preset;
        std::optional<Info> list;
        QString signal;
        int shutdowns;
    } cases[] = {
        {.preset = Choice::Abort, .list = editorAndSpooler(), .signal = "aborted", .shutdowns = 0},
        {.preset = Choice::Ignore, .list = editorAndSpooler(), .signal = "processed", .shutdowns = 0},
        {.preset = Choice::Postpone, .list = editorAndSpooler(), .signal = "postponed", .shutdowns = 0},
        {.preset = Choice::Terminate, .list = editorAndSpooler(), .signal = "processed", .shutdowns = 1},
        {.preset = Choice::Abort, .list = Info{}, .signal = "aborted", .shutdowns = 0},
        {.preset = Choice::Postpone, .list = Info{}, .signal = "postponed", .shutdowns = 0},
        {.preset = Choice::Abort, .list = std::nullopt, .signal = "processed", .shutdowns = 0},
        {.preset = Choice::Terminate, .list = std::nullopt, .signal = "processed", .shutdowns = 0},
    };
    for (const auto& test : cases) {
        emitted.clear();
        // The fixture's step is reused across rows; the detector is replaced by assignment, so the
        // step's pointer to it stays valid while counts and lists start over.
        detector = FakeLockedFilesDetector{};
        detector.shutdownResult = false;
        detector.lists = {test.list};
        step.setPresetChoice(test.preset);
        step.process();
        const std::string label = std::to_string(int(test.preset)) + (test.list ? " listed" : " query failed");
        EXPECT_EQ(emitted, QStringList{test.signal}) << label;
        EXPECT_EQ(detector.shutdownCalls, test.shutdowns) << label;
    }
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(WorkaroundTest, AFailedQueryGoesOnWithoutAsking)
{
    // A failed query is treated as nothing to work around: processed, with no question asked.
    detector.lists = {std::nullopt};
    step.process();
    EXPECT_EQ(emitted, QStringList{"processed"});
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(WorkaroundTest, AnAnswerAfterTheStepIsGoneReachesNothing)
{
    detector.lists = {editorAndSpooler()};
    // A deferred answer leaves the question open after process() returns, so the step can be
    // destroyed while it waits.
    io->queueDeferredAnswer();
    {
        LockedFilesWorkaroundStep shortLived(&detector, &chooser);
        shortLived.process();
        EXPECT_EQ(io->openQuestionCount(), 1);
    }
    // The detector belongs to the fixture and outlives the short-lived step, so a shutdown count
    // of zero shows the late answer reached nothing.
    io->answerOpenQuestion("t");
    QCoreApplication::processEvents();
    EXPECT_EQ(detector.shutdownCalls, 0);
}

TEST_F(WorkaroundTest, ALaterAnswerReachesTheWaitingStep)
{
    detector.lists = {editorAndSpooler()};
    io->queueDeferredAnswer();
    // With a deferred answer the step waits after process(), emitting nothing until the answer is
    // given and events are processed.
    step.process();
    EXPECT_TRUE(emitted.isEmpty());
    io->answerOpenQuestion("p");
    EXPECT_TRUE(emitted.isEmpty()) << "taken from the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, QStringList{"postponed"});
}

// The run was stopped while its question was open: the answer, whether it
// is in already or comes later, ends no program and decides nothing.
TEST_F(WorkaroundTest, AnAnswerAfterTheStopDecidesNothing)
{
    // Both timings are tried, each with its own rig: the answer already queued when the step asks,
    // and an answer given only after dropAnswer().
    for (const bool answeredAtOnce : {true, false}) {
        WorkaroundRig run;
        run.detector.lists = {editorAndSpooler()};
        if (answeredAtOnce)
            run.io->queueAnswer("t");
        else
            run.io->queueDeferredAnswer();
        run.step.process();
        // Called while the question is still open, before the event loop could deliver an answer.
        run.step.dropAnswer();
        if (!answeredAtOnce)
            run.io->answerOpenQuestion("t");
        QCoreApplication::processEvents();
        EXPECT_TRUE(run.emitted.isEmpty()) << answeredAtOnce;
        EXPECT_EQ(run.detector.shutdownCalls, 0) << answeredAtOnce;
    }
}

TEST_F(WorkaroundTest, NeitherWorksNorAborts)
{
    MessageCapture capture;
    // abort() leaves the step not working and logs at debug level that it is unsupported.
    step.abort();
    EXPECT_FALSE(step.isWorking());
    EXPECT_TRUE(capture.contains(QtDebugMsg, "Abort is not supported."));
}
