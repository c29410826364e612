#pragma once
// zorvel3-tool release show FILE, device update and device recover: a release file taken apart
// without a device, applied to the device as step 17 applies it, or its firmware flashed into a
// device that only its bootloader answers.
#include "UpdateReport.h"

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class TDevice;

// args are the words after "release". Exit code: 0 done, 1 the file does not parse or cannot be
// read, 2 a usage error.
int RunReleaseCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// rest holds FILE; openDevice opens the device once the file has been read. Exit code: 0 the
// release was applied, 1 it failed (the message on err), 2 a usage error.
int RunDeviceUpdate(const QStringList& rest, const std::function<std::unique_ptr<TDevice>()>& openDevice,
                    QTextStream& out, QTextStream& err);

// rest holds FILE: the release's firmware is flashed into a device held in its bootloader (its
// own firmware erased by a cut update), and the version it reports then is checked. Exit codes
// as RunDeviceUpdate.
int RunDeviceRecover(const QStringList& rest, const std::function<std::unique_ptr<TDevice>()>& openDevice,
                     QTextStream& out, QTextStream& err);

// How long the hold prompt waits for the user's Enter, through the program's clock.
constexpr int MenuAnswerMs = 5 * 60 * 1000;

// The MENU prompts of a firmware run on the terminal: the prompt on out, and for the hold the
// user's Enter awaited on standard input (not at its end). No Enter within answerMs declines
// the update before the programmer runs: the prompt throws EException, as a cancel would.
std::function<void(TUpdateReport::TMenu)> MenuOnTerminal(QTextStream& out, int answerMs = MenuAnswerMs);
