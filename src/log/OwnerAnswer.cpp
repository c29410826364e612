/*
 * A flag under a mutex carries the answer; the condition variable only shortens the wait for it.
 */
#include "log/OwnerAnswer.h"

#include "log/WorkContext.h"

#include <chrono>

void TOwnerAnswer::Give()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_answered = true;
    }
    m_given.notify_all();
}

bool TOwnerAnswer::Wait(const TWorkContext& work, const std::function<bool()>& givesUp)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        work.StopPoint();
        if (m_answered)
            return true;
        // Runs with the mutex held, so givesUp must not call Give, which locks it too.
        if (givesUp && givesUp())
            return false;
        m_given.wait_for(lock, std::chrono::milliseconds(LookMs));
    }
}
