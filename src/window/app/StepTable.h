#pragma once
// The wizard's steps by number: each row makes the step's frame the first time it is shown.
#include <functional>
#include <map>

class TfrmMain;
class TOrdFrame;

using TStepTable = std::map<int, std::function<TOrdFrame*(TfrmMain*)>>;

// The step that leads the owner through bringing back a registrator whose firmware update was
// cut short; the device search goes there instead of naming the device found.
constexpr int RecoveryStep = 25;

// Every step the program has.
const TStepTable& ProgramSteps();
