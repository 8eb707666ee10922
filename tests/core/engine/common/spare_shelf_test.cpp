#include "engine/common/spare_shelf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the shelf hands out in the tests: which kind it was made for, and a number telling them apart.
struct Reader {
    bool forWorker = false;
    int serial = 0;
};

// One step of a sequence: a take on the worker or on a helper, and the kind of the reader it must get
// (or, with `same`, the very one taken `same` steps before, handed back since).
struct Step {
    bool onWorker;
    bool expectWorkers;
    int same = 0;
};

struct ShelfCase {
    const char* name;
    ReaderShelf<Reader>::WorkerTakes workerTakes;
    std::vector<Step> steps;  // each reader is handed back before the next step
};

TEST(ReaderShelfTest, EachThreadGetsAReaderOfItsKindAndHelpersNeverTheWorkers)
{
    using WorkerTakes = ReaderShelf<Reader>::WorkerTakes;
    const std::vector<ShelfCase> cases = {
        // The count: the worker takes a helper's free reader, a helper never the worker's.
        {"worker takes any", WorkerTakes::kAny, {{false, false}, {true, false, 1}, {true, false, 1}}},
        {"helper makes its own", WorkerTakes::kAny, {{true, true}, {false, false}, {false, false, 1}, {true, true, 3}}},
        // Save: the worker's composer reads through the worker's own reader only.
        {"worker takes only its own",
         WorkerTakes::kOnlyItsOwn,
         {{false, false}, {true, true}, {false, false, 2}, {true, true, 2}}},
    };
    for (const ShelfCase& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        ReaderShelf<Reader> shelf(
            [&made](bool onWorker) {
                return std::make_unique<Reader>(Reader{onWorker, ++made});
            },
            c.workerTakes);
        std::vector<int> serials;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const auto held = shelf.Take(step.onWorker);
            EXPECT_EQ(held->forWorker, step.expectWorkers);
            if (step.same > 0) {
                EXPECT_EQ(held->serial, serials[i - static_cast<size_t>(step.same)]);
            }
            serials.push_back(held->serial);
        }
    }
}

TEST(ReaderShelfTest, AReaderHeldIsHandedOutAgainOnlyOnceItsHandleEnds)
{
    int made = 0;
    ReaderShelf<Reader> shelf([&made](bool onWorker) { return std::make_unique<Reader>(Reader{onWorker, ++made}); });
    int first = 0;
    {
        auto a = shelf.Take(false);
        auto b = shelf.Take(false);
        EXPECT_NE(a->serial, b->serial);
        first = a->serial;
        auto moved = std::move(a);  // the moved-from handle hands nothing back
        EXPECT_EQ(moved->serial, first);
    }
    EXPECT_EQ(made, 2);
    auto again = shelf.Take(false);
    auto more = shelf.Take(false);
    EXPECT_EQ(made, 2);  // both came back and are used again
    EXPECT_NE(again->serial, more->serial);
}

// A shelf lending a set made beforehand (a body's reader and its helpers'): every one of them is handed
// out, never one that is held, and a taker with none free waits until one comes back.
TEST(ReaderShelfTest, ALentSetIsSharedOneHolderAtATime)
{
    Reader own{true, 1};
    Reader helperA{false, 2};
    Reader helperB{false, 3};
    ReaderShelf<Reader> shelf(own, {&helperA, &helperB});
    {
        const auto a = shelf.Take();
        const auto b = shelf.Take();
        const auto c = shelf.Take();
        EXPECT_EQ((std::set<int>{a->serial, b->serial, c->serial}), (std::set<int>{1, 2, 3}));
    }
    // Four threads over three readers: no reader is ever used by two at once.
    std::atomic<int> inUse[4] = {};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const auto held = shelf.Take();
                if (inUse[held->serial].fetch_add(1) != 0) {
                    overlapped = true;
                }
                inUse[held->serial].fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped.load());
}

}  // namespace
