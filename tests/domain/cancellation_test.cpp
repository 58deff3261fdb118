#include "domain/cancellation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qv {
namespace {

TEST(Cancellation, ATokenSeesItsSourceAndTheRegistryCancelsEveryRunningSource) {
    EXPECT_FALSE(CancelToken().isCancelled());
    EXPECT_NO_THROW(CancelToken().throwIfCancelled());

    CancelRegistry jobs;
    CancelSource import = jobs.begin();
    CancelSource report = jobs.begin();
    const CancelToken importToken = import.token();
    import.cancel(); // its own 取消 button: the other job goes on
    EXPECT_TRUE(importToken.isCancelled());
    EXPECT_THROW(importToken.throwIfCancelled(), Cancelled);
    EXPECT_FALSE(report.isCancelled());

    // 退出: work on another thread stops at its next check, and once the program is
    // ending, work begun later never starts for real.
    const CancelToken reportToken = report.token();
    int steps = 0;
    std::thread worker([&] {
        try {
            for (;;) {
                reportToken.throwIfCancelled();
                ++steps;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const Cancelled&) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jobs.cancelAll();
    worker.join();
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(report.isCancelled());
    EXPECT_FALSE(jobs.begin().isCancelled()) << "the clerk stayed: new work runs";
    CancelSource late = jobs.begin();
    jobs.close();
    EXPECT_TRUE(late.isCancelled());
    EXPECT_TRUE(jobs.begin().token().isCancelled());
}

} // namespace
} // namespace qv
