#pragma once
// The wizard's steps hand their work (the device, the service, the time servers) to the window's
// work thread: a test waits for that work to end before it looks at what the step came to.
#include "TestSupport.h"
#include "uMain.h"

#include <QTest>

inline bool WaitForWork(const TfrmMain& main)
{
    return QTest::qWaitFor([&main] { return !main.Working(); }, TestSupport::BailOutMs);
}

// Shows the step as the engine does and waits for its work, and for the work of the steps it
// moves on to by itself.
inline bool GoAndWait(TfrmMain& main, TStep step)
{
    main.GoToStep(step);
    return WaitForWork(main);
}
