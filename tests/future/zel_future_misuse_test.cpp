/*
 * Death tests for misuse of a future whose value type is handled as movable-only. Each Misuse case
 * pairs a name, an action that breaks a rule of zel_future, and the start of the message expected
 * as the process ends. The same test runs every case, and PrintTo and caseName show each case by
 * its name. The five cases cover a second continuation, a continuation after the value was taken,
 * get after take, and a second take.
 */
#include "future/zel_future.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace {

// A continuation that does nothing, of the signature then expects; its argument is empty when the
// state ends without a value.
void noop(std::optional<QString>) {}

// message is a regular expression for EXPECT_DEATH, so each literal dot in it is escaped.
struct Misuse {
    const char* name;
    std::function<void()> act;
    const char* message;
};

// Lets gtest print a case by its name wherever it shows the parameter, instead of dumping the
// struct's bytes.
void PrintTo(const Misuse& misuse, std::ostream* out)
{
    *out << misuse.name;
}

class ZelFutureMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(ZelFutureMisuse, EndsTheProcess)
{
    // EXPECT_DEATH runs the action in a child process and passes only if that process dies with
    // output matching the message.
    EXPECT_DEATH(GetParam().act(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZelFutureMisuse,
    testing::Values(
        Misuse{.name = "SecondContinuationOnOpenState",
               .act =
                   [] {
                       auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                       // The state is still open, so this first continuation is kept and waits for
                       // a value.
                       future->then(noop);
                       // A second continuation on the same open state ends the process.
                       future->then(noop);
                   },
               .message = "Cannot support more than one completion for movable-only type\\."},
        Misuse{.name = "ContinuationAfterValueCameStaysRegistered",
               .act =
                   [] {
                       auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                       future->then(noop);
                       promise->setValue("v");
                       // The continuation registered before setValue still counts once the value
                       // has come, so this one is a second completion.
                       future->then(noop);
                   },
               .message = "Cannot support more than one completion for movable-only type\\."},
        Misuse{.name = "ContinuationAfterTake",
               .act =
                   [] {
                       auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                       promise->setValue("v");
                       future->take();
                       // take moved the value out, so a continuation has nothing left to receive.
                       future->then(noop);
                   },
               .message = "Movable value already taken\\."},
        Misuse{.name = "GetAfterTake",
               .act =
                   [] {
                       auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                       promise->setValue("v");
                       future->take();
                       future->get();
                   },
               .message = "Cannot get taken value\\."},
        Misuse{.name = "SecondTake",
               .act =
                   [] {
                       auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                       promise->setValue("v");
                       future->take();
                       // Only one take is allowed, since the value leaves the state with it.
                       future->take();
                   },
               .message = "Cannot take more than once: holds movable type\\."}),
    zentor::test::caseName);

} // namespace
