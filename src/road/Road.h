#pragma once
// The order of the steps: which step follows each outcome of each step. The wizard and
// "zorvel3-tool sync" both follow it, so that the tool goes the road the owner knows from the
// window.
#include "road/Outcome.h"
#include "road/Step.h"

class TRoad {
public:
    // The step that follows. A failure at the step that handles it, or at the closing step, and
    // any outcome the road has no route for, leave the run where it is: the result is `from`.
    static TStep Next(TStep from, TOutcome outcome);
};
