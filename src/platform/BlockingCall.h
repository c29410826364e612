#pragma once
// A call that blocks the user-interface thread while it waits in a local event loop (a web
// service call) must look, to the rest of the program, like the blocking call it stands for:
// notices that would change the wizard's step are held back until it has returned.
#include <functional>

namespace BlockingCall {

// Marks a blocking call for as long as it lives; calls may nest. A call on another thread than
// the application's marks nothing.
class TScope {
public:
    TScope();
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

private:
    const bool m_counted;
};

// Runs the notice now, or, while a blocking call is under way, from the event loop once the
// last one has returned, in the order the notices came.
void WhenIdle(std::function<void()> notice);

}
