#pragma once
// Ctrl-C, a hang-up or a termination stop the tool's commands the same way: the work under way
// stops at its next safe point, or, inside a unit that must not be cut (a card write, the clock,
// the programmer), when that unit ends; the tool then says "Прервано." and exits with 130. A
// command without such work ends at once the same way.
class TWorkContext;
class QTextStream;

namespace ToolStop {

const int ExitCode = 130;
extern const char* const StoppedText;   // "Прервано."

// From now on the stop signals are the tool's.
void Install();

// True once a stop signal came.
bool Asked();

// The work a stop signal stops while one lives: the signal cancels it instead of ending the
// process, and one that comes during an uncuttable unit says to wait.
class TStoppable {
public:
    explicit TStoppable(TWorkContext& work);
    ~TStoppable();
    TStoppable(const TStoppable&) = delete;
    TStoppable& operator=(const TStoppable&) = delete;
};

// The command's exit code, or ExitCode with "Прервано." on err when a stop signal came.
int Finish(int code, QTextStream& err);

}
