#include "UpdateReport.h"

#include "EventLog.h"
#include "ProgrammerText.h"
#include "UpdateMessages.h"
#include "uINIImage.h"

#include <memory>

void TUpdateReport::Attach(TIniImager& imager, TEventLog& log) const
{
    // The handlers outlive this call: each holds its own copy of the caller's.
    const TUpdateReport report = *this;
    struct TCount {
        int lines = 0;
        int imageLines = 0;
    };
    const auto count = std::make_shared<TCount>();
    imager.OnIdle = report.OnIdle;
    imager.OnStart = [&log](TIniImager*) { log.Add(UpdateMessages::Started, mkInfo); };
    imager.OnFirmwareStart = [report, count](TIniImager*) {
        count->lines = 0;
        if (report.OnProgress)
            report.OnProgress(0, ProgrammerLines);
        if (report.OnMenu)
            report.OnMenu(TMenu::Hold);
    };
    imager.OnProgramming = [report](TIniImager*) {
        if (report.OnMenu)
            report.OnMenu(TMenu::Release);
    };
    imager.OnProgrammerLine = [report, count, &log](TIniImager*, const QString& text, int kind) {
        const QString shown = ProgrammerText(text);
        if (report.OnStatus)
            report.OnStatus(shown);
        log.Add(shown, kind);
        count->lines = qMin(count->lines + 1, int(ProgrammerLines));
        if (report.OnProgress)
            report.OnProgress(count->lines, ProgrammerLines);
    };
    imager.OnFirmwareDone = [report, &log](TIniImager*, int result) {
        if (report.OnStage)
            report.OnStage(result == 0 ? TStage::FirmwareWritten : TStage::FirmwareFailed);
        if (result == 0)
            log.Add(UpdateMessages::FirmwareWritten, mkInfo);
        else
            log.Add(UpdateMessages::FirmwareFailed, mkError);
    };
    imager.OnImageStart = [report, count, &log](TIniImager*, int lines) {
        count->imageLines = lines;
        if (report.OnProgress)
            report.OnProgress(0, lines);
        if (report.OnStage)
            report.OnStage(TStage::ImageStarted);
        log.Add(UpdateMessages::ImageStarted, mkInfo);
    };
    imager.OnImageBlock = [report, count, &log](TIniImager*, int index, int size, quint32 address) {
        if (report.OnProgress)
            report.OnProgress(index, count->imageLines);
        const QString text = UpdateMessages::ImageBlock(address, size);
        if (report.OnStatus)
            report.OnStatus(text);
        log.Add(text, mkInfo);
    };
    imager.OnImageDone = [report, &log](TIniImager*) {
        log.Add(UpdateMessages::ImageDone, mkInfo);
        if (report.OnStage)
            report.OnStage(TStage::ImageWritten);
    };
    imager.OnCommand = [&log](TIniImager*, const QString& name, const QString& value) {
        log.Add(UpdateMessages::Command(name, value), mkInfo);
    };
    imager.OnSkipped = [&log](TIniImager*, const QString& text) { log.Add(text, mkWarning); };
    imager.OnCommandsDone = [&log](TIniImager*) { log.Add(UpdateMessages::CommandsDone, mkInfo); };
    imager.OnDone = [&log](TIniImager*) { log.Add(UpdateMessages::Done, mkInfo); };
}
