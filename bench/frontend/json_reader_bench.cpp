// How long the JSON front end takes to deliver an answer that follows a long
// line on standard input: a garbage line, an unterminated string and an
// unfinished document spread over 64-byte lines, each of 16 and 64 MiB, sent
// through a pipe while the question waits. The same bytes read from the same
// pipe by a plain read-and-find-line-ends loop are the baseline. Targets: the
// answer after 16 MiB in under 1 s, and 64 MiB costing no more than 8 times
// 16 MiB: a cost that grows with the input gives 4, one that grows with its
// square 16. Figures are
// medians of three rounds; the program exits with 1 when a target is missed.
// Run: build with -DZENTOR_BUILD_BENCH=ON, then
// build/bench/frontend/json_reader_bench
#include "io/create_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int rounds = 3;
constexpr double answerTargetSeconds = 1.0;
constexpr double growthTarget = 8.0;
constexpr qsizetype mebibyte = 1024 * 1024;

// Every front end object numbers its questions from 1043.
const QByteArray reply = R"({"reply":{"id":1043,"text":"answer"}})" "\n";

struct Input {
    const char* name;
    std::function<QByteArray(qsizetype)> make;
};

const Input inputs[] = {
    {"garbage line", [](qsizetype size) { return QByteArray(size, 'x') + '\n'; }},
    {"unterminated string",
     [](qsizetype size) { return R"({"reply":{"id":1,"text":")" + QByteArray(size, 'x') + '\n'; }},
    {"document over 64-byte lines",
     [](qsizetype size) {
         QByteArray lines = R"({"reply":{"id":1,"text":[)";
         for (qsizetype line = 0; line < size / 64; ++line)
             lines += "\"" + QByteArray(60, 'x') + "\",\n";
         return lines;
     }},
};

// Writes everything to the descriptor from a thread of its own, so that
// the reader on the other end of the pipe sets the pace.
std::thread writeAll(int fd, QByteArray bytes)
{
    return std::thread([fd, bytes = std::move(bytes)] {
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t count = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (count <= 0)
                return;
            written += count;
        }
    });
}

// The time until the question's answer arrives, with the input before it.
double timeAnswer(int writeFd, const QByteArray& before)
{
    const auto io = zentor::io::createIo(zentor::options::OutputFormat::Json, {});
    QElapsedTimer timer;
    timer.start();
    std::thread writer = writeAll(writeFd, before + reply);
    const std::optional<QString> answer = io->askUsername(QStringLiteral("bench"))->take();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    writer.join();
    if (answer != QStringLiteral("answer")) {
        std::fprintf(stderr, "no answer\n");
        std::exit(1);
    }
    return seconds;
}

// The baseline: the same bytes taken from the same pipe in large reads, with
// every line end found.
double timePlainRead(int readFd, int writeFd, const QByteArray& bytes)
{
    QElapsedTimer timer;
    timer.start();
    std::thread writer = writeAll(writeFd, bytes);
    std::vector<char> chunk(65536);
    qsizetype total = 0;
    qsizetype lineEnds = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(readFd, chunk.data(), chunk.size());
        if (count <= 0)
            break;
        for (const char* at = chunk.data(); (at = static_cast<const char*>(std::memchr(at, '\n', chunk.data() + count - at)));
             ++at)
            ++lineEnds;
        total += count;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    writer.join();
    if (total != bytes.size() || lineEnds == 0) {
        std::fprintf(stderr, "short read\n");
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    // Standard input becomes a pipe that this program feeds; the front end's
    // questions go to /dev/null, the figures to stderr.
    int fds[2];
    if (::pipe(fds) != 0 || ::dup2(fds[0], STDIN_FILENO) < 0) {
        std::perror("pipe");
        return 1;
    }
    std::freopen("/dev/null", "w", stdout);
    QCoreApplication app(argc, argv);

    bool met = true;
    std::fprintf(stderr, "%-30s %8s %12s %12s\n", "input before the answer", "MiB", "answer (s)", "read (s)");
    for (const Input& input : inputs) {
        double perSize[2] = {};
        int index = 0;
        for (const qsizetype size : {16 * mebibyte, 64 * mebibyte}) {
            const QByteArray bytes = input.make(size);
            std::vector<double> answers, reads;
            for (int round = 0; round < rounds; ++round) {
                answers.push_back(timeAnswer(fds[1], bytes));
                reads.push_back(timePlainRead(STDIN_FILENO, fds[1], bytes));
            }
            perSize[index++] = median(answers);
            std::fprintf(stderr, "%-30s %8lld %12.3f %12.3f\n", input.name, static_cast<long long>(size / mebibyte),
                         median(answers), median(reads));
        }
        const double growth = perSize[1] / perSize[0];
        const bool inputMet = perSize[0] < answerTargetSeconds && growth <= growthTarget;
        std::fprintf(stderr, "%-30s growth 16 -> 64 MiB: %.2f (target <= %.1f), 16 MiB %s\n", input.name, growth,
                     growthTarget, perSize[0] < answerTargetSeconds ? "under 1 s" : "MISSED 1 s");
        met = met && inputMet;
    }
    std::fprintf(stderr, met ? "All targets met.\n" : "A target was missed.\n");
    return met ? 0 : 1;
}
