#pragma once
// The owner's answer to a question that work on its own thread puts through the window (hold the
// MENU button, then OK): the window gives it when the owner has answered, and the work waits for
// it without holding up the window. A close of the program (the work's stop) and the loss of
// what the question is about (the device's port removed) end the wait as well, for nobody may be
// left to answer: a close must never hang on an open box.
#include <condition_variable>
#include <functional>
#include <mutex>

class TWorkContext;

class TOwnerAnswer {
public:
    // How often the wait looks at the stop and at givesUp: the stop of the work and a removed
    // port are flags, set from any thread (a signal handler among them), with nothing to wake it.
    static constexpr int LookMs = 20;

    // From any thread; the first answer counts.
    void Give();
    // On the work's thread: true once the owner has answered, false once givesUp (may be none)
    // has said the question is void. Throws ECancelled when the work is asked to stop outside an
    // uncuttable unit, also after an answer that came at the same time: the program is ending.
    bool Wait(const TWorkContext& work, const std::function<bool()>& givesUp);

private:
    std::mutex m_mutex;
    std::condition_variable m_given;
    bool m_answered = false;
};
