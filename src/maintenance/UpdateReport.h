#pragma once
// What a release run tells its caller while it works, the same for the update and for the
// recovery of a device left without firmware: the event log's rows, the MENU prompts, the
// progress and the line to show. The window and the command-line tool differ only in how they
// show it.
#include <QString>
#include <functional>

class TEventLog;
class TIniImager;
class TWorkContext;

class TUpdateReport {
public:
    // Hold: the programmer is about to run; the caller returns once the user holds the device's
    // MENU button (the window's box is closed, the terminal's Enter pressed), or throws to end
    // the run before the programmer starts (a stop, a decline); it may also return unanswered
    // once the device has gone, whose programmer run is then refused.
    // Release: the programmer has reached the device and runs on; the caller tells the user to
    // let go and returns at once, without waiting for an answer.
    enum class TMenu { Hold, Release };
    // The points where the caller's message changes.
    enum class TStage { FirmwareWritten, FirmwareFailed, ImageStarted, ImageWritten };
    // The firmware run's progress counts the programmer's lines up to this many.
    static constexpr int ProgrammerLines = 90;
    // The run's writes, as the owner is told a close must wait for them.
    static constexpr const char* UncuttableText = "обновление программы прибора";

    // The work the run belongs to: once the owner has held MENU the programmer writes the
    // device's flash, and from there to the run's end no stop is taken and a close waits. None:
    // the caller has no stop to offer.
    TWorkContext* Work = nullptr;

    std::function<void(TMenu menu)> OnMenu;
    std::function<void(TStage stage)> OnStage;
    // What the run is about to install and what the device has now, as its log row says it;
    // told before the MENU prompt.
    std::function<void(const QString& text)> OnPlan;
    // The programmer's latest line for the owner, as the log row says it, or the share of the
    // image written.
    std::function<void(const QString& text)> OnStatus;
    // done of total: programmer lines of ProgrammerLines (0 of it when the run starts), or the
    // release's image line just written of the image's lines.
    std::function<void(int done, int total)> OnProgress;

    // Connects the imager's events to these handlers and writes the run's rows into log. The run
    // ends with the imager: an uncuttable unit begun in it ends then.
    void Attach(TIniImager& imager, TEventLog& log) const;
};
