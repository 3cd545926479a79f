#include "future/zel_future.h"

#include <gtest/gtest.h>

namespace {

void noop(std::optional<QString>) {}

struct Misuse {
    const char* name;
    std::function<void()> act;
    const char* message;
};

void PrintTo(const Misuse& misuse, std::ostream* out)
{
    *out << misuse.name;
}

class ZelFutureMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(ZelFutureMisuse, EndsTheProcess)
{
    EXPECT_DEATH(GetParam().act(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZelFutureMisuse,
    testing::Values(
        Misuse{"SecondContinuationOnOpenState",
               [] {
                   auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                   future->then(noop);
                   future->then(noop);
               },
               "Cannot support more than one completion for movable-only type\\."},
        Misuse{"ContinuationAfterValueCameStaysRegistered",
               [] {
                   auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                   future->then(noop);
                   promise->setValue("v");
                   future->then(noop);
               },
               "Cannot support more than one completion for movable-only type\\."},
        Misuse{"ContinuationAfterTake",
               [] {
                   auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                   promise->setValue("v");
                   future->take();
                   future->then(noop);
               },
               "Movable value already taken\\."},
        Misuse{"GetAfterTake",
               [] {
                   auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                   promise->setValue("v");
                   future->take();
                   future->get();
               },
               "Cannot get taken value\\."},
        Misuse{"SecondTake",
               [] {
                   auto [future, promise] = zel_future::makeFutureAndPromise<QString>();
                   promise->setValue("v");
                   future->take();
                   future->take();
               },
               "Cannot take more than once: holds movable type\\."}),
    [](const testing::TestParamInfo<Misuse>& info) { return std::string(info.param.name); });

} // namespace
