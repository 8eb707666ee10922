// Waiting in engine tests for what a worker or a scan posts: the posted messages are delivered as the UI
// thread's loop would deliver them, until a condition holds.
#pragma once

#include <chrono>
#include <thread>

#include "platform/messaging.h"

namespace testutil {

// Delivers the posted messages and checks `done`, again and again, until it holds or `bound` has passed
// (a bound a failing test waits out, never one a passing test comes near). Whether `done` held.
template <typename Condition>
bool DeliverUntil(Condition&& done, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        platform::DeliverPostedMessages();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testutil
