// Waiting in GUI tests: the event loop runs and the program's posted messages are delivered until a
// condition holds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>

#include "platform/messaging.h"

// Runs the event loop and delivers posted messages until `done` holds or `bound` has passed (a bound a
// failing test waits out, never one a passing test comes near). Whether `done` held.
template <typename Condition>
bool WaitFor(Condition&& done, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::DeliverPostedMessages();
    }
    return true;
}
