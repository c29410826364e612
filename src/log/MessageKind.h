#pragma once
// The kind of an event log row: the icon it is shown with and the weight it has when the run is
// summed up.
enum { mkInfo = 0, mkWarning = 1, mkError = 2 };
