#pragma once
// The wizard's steps: each row makes the step's frame the first time it is shown.
#include "road/Step.h"

#include <functional>
#include <map>

class TfrmMain;
class TOrdFrame;

using TStepTable = std::map<TStep, std::function<TOrdFrame*(TfrmMain*)>>;

// Every step the program has.
const TStepTable& ProgramSteps();
