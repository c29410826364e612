/*
 * Translates the events of a TIniImager run into log rows and calls to the caller's optional
 * handlers. Attach only fills the imager's callbacks, so it has to come before the run starts. The
 * callbacks hold the log by reference, so the log must outlive the imager, while the report is
 * copied. Line and block counts pass between the callbacks through one shared block, which also
 * holds the uncuttable unit.
 */
#include "UpdateReport.h"

#include "EventLog.h"
#include "ProgrammerText.h"
#include "UpdateMessages.h"
#include "uINIImage.h"

#include "log/WorkContext.h"

#include <memory>
#include <optional>

namespace {

// Empty when the release brings nothing newer than the device has: its commands only run.
QString PlanText(const TIniImager& imager)
{
    // The same strict comparison by which Apply decides what to write, so the text announces just
    // the parts that will be written. The words are compared as numbers: 1.9 is 265 and 1.10 is
    // 266, so 1.10 counts as newer.
    const bool firmware = imager.DeviceFirmwareVersion < imager.FirmwareVersion;
    const bool image = imager.DeviceImageVersion < imager.ImageVersion;
    const QString newFirmware = TIniImager::VersionText(imager.FirmwareVersion);
    const QString newImage = TIniImager::VersionText(imager.ImageVersion);
    const QString oldFirmware = TIniImager::VersionText(imager.DeviceFirmwareVersion);
    const QString oldImage = TIniImager::VersionText(imager.DeviceImageVersion);
    if (firmware && image)
        return QStringLiteral("Будет установлена прошивка %1 и образ %2 (в приборе сейчас прошивка %3 и образ %4).")
            .arg(newFirmware, newImage, oldFirmware, oldImage);
    if (firmware)
        return QStringLiteral("Будет установлена прошивка %1 (в приборе сейчас прошивка %2).").arg(newFirmware, oldFirmware);
    if (image)
        return QStringLiteral("Будет установлен образ %1 (в приборе сейчас образ %2).").arg(newImage, oldImage);
    return QString();
}

}

void TUpdateReport::Attach(TIniImager& imager, TEventLog& log) const
{
    // The handlers outlive this call: each holds its own copy of the caller's.
    const TUpdateReport report = *this;
    // What the handlers share for the run: they, and with them the run's uncuttable unit, go
    // with the imager.
    struct TCount {
        int lines = 0;
        int imageLines = 0;
        int blocksWritten = 0;
        std::optional<TWorkContext::TUncuttable> writes;
    };
    // Shared by pointer, since every callback copies its captures: held by value, the counts
    // raised in one callback would stay unseen by the others.
    const auto count = std::make_shared<TCount>();
    imager.OnStart = [&log](TIniImager*) { log.Add(UpdateMessages::Started, mkInfo); };
    // Between image blocks and while the programmer's output is awaited, the work pauses.
    if (report.Work)
        imager.OnIdle = [work = report.Work] { work->Pause(); };
    imager.OnPlanned = [report, &log](TIniImager* run) {
        const QString text = PlanText(*run);
        // The run goes on without a plan row, as the release's commands are still carried out.
        if (text.isEmpty())
            return;
        log.Add(text, mkInfo);
        if (report.OnPlan)
            report.OnPlan(text);
    };
    imager.OnFirmwareStart = [report, count](TIniImager*) {
        count->lines = 0;
        if (report.OnProgress)
            report.OnProgress(0, ProgrammerLines);
        if (report.OnMenu)
            report.OnMenu(TMenu::Hold);
        // Begun only after the MENU prompt has returned: a handler that throws there leaves no
        // unit open and the programmer unstarted. It is not ended with the firmware, so the image
        // and the commands that follow are covered too.
        if (report.Work && !count->writes)
            count->writes.emplace(*report.Work, UncuttableText);
    };
    imager.OnProgramming = [report](TIniImager*) {
        if (report.OnMenu)
            report.OnMenu(TMenu::Release);
    };
    imager.OnProgrammerLine = [report, count, &log](TIniImager*, const QString& text, int kind) {
        const QString shown = ProgrammerText(text);
        // A detail line goes to the log alone and leaves the status as it was, yet it still counts
        // as progress below.
        if (ProgrammerDetail(text)) {
            log.AddDetail(shown, kind);
        } else {
            if (report.OnStatus)
                report.OnStatus(shown);
            log.Add(shown, kind);
        }
        // Output longer than expected holds the bar at its end: the 91st line still reports 90 of
        // 90.
        count->lines = qMin(count->lines + 1, int(ProgrammerLines));
        if (report.OnProgress)
            report.OnProgress(count->lines, ProgrammerLines);
    };
    imager.OnFirmwareDone = [report, &log](TIniImager*, int result) {
        // The result is also nonzero when the programmer ended well but the device then reports a
        // version other than the expected one.
        if (report.OnStage)
            report.OnStage(result == 0 ? TStage::FirmwareWritten : TStage::FirmwareFailed);
        if (result == 0)
            log.Add(UpdateMessages::FirmwareWritten, mkInfo);
        else
            log.Add(UpdateMessages::FirmwareFailed, mkError);
    };
    imager.OnImageStart = [report, count, &log](TIniImager*, int lines) {
        count->imageLines = lines;
        count->blocksWritten = 0;
        if (report.OnProgress)
            report.OnProgress(0, lines);
        if (report.OnStage)
            report.OnStage(TStage::ImageStarted);
        log.Add(UpdateMessages::ImageStarted, mkInfo);
    };
    imager.OnImageBlock = [report, count, &log](TIniImager* run, int index, int size, quint32 address) {
        if (report.OnProgress)
            report.OnProgress(index, count->imageLines);
        // The blocks go in the device's order, not the release's: the share written is counted.
        ++count->blocksWritten;
        // This runs once per block, so the divisor is at least 1 here. With 8 blocks the third
        // gives 300 / 8 = 37 percent, and the last gives 100.
        if (report.OnStatus)
            report.OnStatus(UpdateMessages::ImageShare(count->blocksWritten * 100 / int(run->ImageBlocks().size())));
        log.AddDetail(UpdateMessages::ImageBlock(address, size), mkInfo);
    };
    // Raised after the image's CLEAR words have acted, so a warning about kept measurements stands
    // above this row.
    imager.OnImageDone = [report, &log](TIniImager*) {
        log.Add(UpdateMessages::ImageDone, mkInfo);
        if (report.OnStage)
            report.OnStage(TStage::ImageWritten);
    };
    imager.OnCommand = [&log](TIniImager*, const QString& name, const QString& value) {
        log.Add(UpdateMessages::Command(name, value), mkInfo);
    };
    // Something passed over is a warning and not an error, because the run continues after it.
    imager.OnSkipped = [&log](TIniImager*, const QString& text) { log.Add(text, mkWarning); };
    imager.OnCommandsDone = [&log](TIniImager*) { log.Add(UpdateMessages::CommandsDone, mkInfo); };
    imager.OnDone = [&log](TIniImager*) { log.Add(UpdateMessages::Done, mkInfo); };
}
