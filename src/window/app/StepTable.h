#pragma once
// The wizard's steps by number: each row makes the step's frame the first time it is shown.
#include <functional>
#include <map>

class TfrmMain;
class TOrdFrame;

using TStepTable = std::map<int, std::function<TOrdFrame*(TfrmMain*)>>;

// Every step the program has.
const TStepTable& ProgramSteps();
