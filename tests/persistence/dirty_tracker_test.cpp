// The tracker's bookkeeping between a capture and the end of its write: exactly the marks
// the write covered are cleared, anything marked after the capture survives.

#include "persistence/dirty_tracker.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

struct AfterCaptureCase {
    const char* name;
    std::function<void(DirtyTracker&)> before;     // marks taken into the capture
    std::function<void(DirtyTracker&)> afterwards; // happens while the write runs
    std::vector<std::string> dirtyAfterClear;
    std::vector<std::string> removedAfterClear;
    bool layoutAfterClear = false;
};

TEST(DirtyTracker, ClearAfterWriteKeepsEverythingMarkedAfterTheCapture) {
    const std::vector<AfterCaptureCase> cases = {
        {"nothing after",
         [](DirtyTracker& t) { t.markEmployee("a"); },
         [](DirtyTracker&) {},
         {},
         {}},
        {"edit after",
         [](DirtyTracker& t) { t.markEmployee("a"); },
         [](DirtyTracker& t) { t.markEmployee("a"); },
         {"a"},
         {}},
        {"payslip-only edit after an edit",
         [](DirtyTracker& t) { t.markEmployee("a"); },
         [](DirtyTracker& t) { t.markEmployeePersistOnly("a"); },
         {"a"},
         {}},
        {"payslip-only edit after a payslip-only edit",
         [](DirtyTracker& t) { t.markEmployeePersistOnly("a"); },
         [](DirtyTracker& t) { t.markEmployeePersistOnly("a"); },
         {"a"},
         {}},
        {"other employee after",
         [](DirtyTracker& t) { t.markEmployee("a"); },
         [](DirtyTracker& t) { t.markEmployee("b"); },
         {"b"},
         {}},
        {"removed after",
         [](DirtyTracker& t) { t.markEmployee("a"); },
         [](DirtyTracker& t) { t.markRemoved("a"); },
         {},
         {"a"}},
        {"removal written",
         [](DirtyTracker& t) { t.markRemoved("a"); },
         [](DirtyTracker&) {},
         {},
         {}},
        {"layout moved again",
         [](DirtyTracker& t) { t.markLayout(); },
         [](DirtyTracker& t) { t.markLayout(); },
         {},
         {},
         true},
        {"layout written",
         [](DirtyTracker& t) { t.markLayout(); },
         [](DirtyTracker&) {},
         {},
         {},
         false},
        {"workspace replaced",
         [](DirtyTracker& t) {
             t.markEmployee("a");
             t.markLayout();
         },
         [](DirtyTracker& t) {
             t.reset();
             t.markEmployee("a"); // same id and counters as before the reset
             t.markLayout();
         },
         {"a"},
         {},
         true},
    };
    for (const AfterCaptureCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        DirtyTracker tracker;
        tc.before(tracker);
        const WrittenMarks written = tracker.captureMarks();
        tc.afterwards(tracker);
        tracker.clearAfterWrite(written);
        EXPECT_EQ(tracker.getDirtyEmployeeIds(), tc.dirtyAfterClear);
        EXPECT_EQ(tracker.getRemovedEmployeeIds(), tc.removedAfterClear);
        EXPECT_EQ(tracker.isLayoutDirty(), tc.layoutAfterClear);
    }
}

TEST(DirtyTracker, CountersFollowTheMarks) {
    DirtyTracker t;
    t.markEmployee("");
    t.markEmployeePersistOnly("");
    t.markRemoved("");
    EXPECT_FALSE(t.hasMarks());
    EXPECT_EQ(t.getDataEpoch(), 0);

    t.markEmployee("b");
    t.markEmployee("a");
    t.markEmployee("b");
    t.markEmployeePersistOnly("c");
    EXPECT_EQ(t.getDirtyEmployeeIds(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(t.getEmployeeRevision("b"), 2);
    EXPECT_EQ(t.getEmployeeRevision("c"), 0);
    EXPECT_EQ(t.getDataEpoch(), 4);

    t.markRemoved("b");
    t.markRemoved("b");
    EXPECT_EQ(t.getRemovedGeneration("b"), 2);
    EXPECT_EQ(t.getEmployeeRevision("b"), 0);
    EXPECT_FALSE(t.isDirty("b"));
    t.markEmployee("b"); // back again: no longer removed
    EXPECT_FALSE(t.isRemoved("b"));
    EXPECT_EQ(t.getRemovedGeneration("b"), 0);

    t.markLayout();
    EXPECT_EQ(t.getLayoutGeneration(), 1);
    EXPECT_EQ(t.getDataEpoch(), 7);

    t.reset();
    EXPECT_FALSE(t.hasMarks());
    EXPECT_EQ(t.getLayoutGeneration(), 0);
    EXPECT_EQ(t.getEmployeeRevision("a"), 0);
    EXPECT_EQ(t.getDataEpoch(), 8); // never goes back
}

TEST(DirtyTracker, MarksSinceAnEpochAreTheLateOnes) {
    DirtyTracker t;
    t.markEmployee("early");
    t.markRemoved("gone-early");
    t.markLayout();
    const std::int64_t epoch = t.getDataEpoch();
    const std::int64_t layout = t.getLayoutGeneration();
    t.markEmployeePersistOnly("late");
    t.markRemoved("gone-late");

    const WrittenMarks late = t.captureMarksSince(epoch, layout);
    EXPECT_EQ(late.dirtyIds, std::vector<std::string>{"late"});
    EXPECT_EQ(late.removedIds, std::vector<std::string>{"gone-late"});
    EXPECT_FALSE(late.layout);
    t.markLayout();
    EXPECT_TRUE(t.captureMarksSince(epoch, layout).layout);
}

} // namespace
} // namespace qv
