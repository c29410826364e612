/*
 * Pairs step values with functions that construct their frames. The table holds only the makers,
 * so building it creates no frame, and calling a maker twice gives two frames: a caller that wants
 * the same one again must keep it. TOrdFrame passes its owner to QFrame as the parent, so a frame
 * that hands m on to it, as TGoodbyeFrame does, is deleted with the main window.
 */
#include "StepTable.h"

#include "uDeviceFrame.h"
#include "uFeedbackFrame.h"
#include "uGoodbyeFrame.h"
#include "uInitFrame.h"
#include "uLoginFrame.h"
#include "uMeaCommentFrame.h"
#include "uMeaListFrame.h"
#include "uMeaReport.h"
#include "uMeasureFrame.h"
#include "uNewsFrame.h"
#include "uRecoveryFrame.h"
#include "uSetTimeFrame.h"
#include "uSyncFrame.h"
#include "uUpdateFirmware.h"
#include "uUploadFrame.h"
#include "uUserFrame.h"
#include "uWSVerFrame.h"
#include "uWebFrame.h"

const TStepTable& ProgramSteps()
{
    // Built on the first call and kept until the program ends, so the reference outlives the main
    // window in main(). The map sorts by TStep, so the order of the rows here has no effect; a
    // second row for the same step would be silently ignored.
    static const TStepTable steps = {
        {TStep::Start, [](TfrmMain* m) -> TOrdFrame* { return new TInitFrame(m); }},
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TDeviceFrame(m); }},
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TWebFrame(m); }},
        {TStep::News, [](TfrmMain* m) -> TOrdFrame* { return new TNewsFrame(m); }},
        {TStep::Login, [](TfrmMain* m) -> TOrdFrame* { return new TLoginFrame(m); }},
        {TStep::Cards, [](TfrmMain* m) -> TOrdFrame* { return new TUserFrame(m); }},
        {TStep::MeasurementList, [](TfrmMain* m) -> TOrdFrame* { return new TMeaListFrame(m); }},
        {TStep::ReadOut, [](TfrmMain* m) -> TOrdFrame* { return new TMeasureFrame(m); }},
        {TStep::Upload, [](TfrmMain* m) -> TOrdFrame* { return new TUploadFrame(m); }},
        {TStep::CardWrite, [](TfrmMain* m) -> TOrdFrame* { return new TSyncFrame(m); }},
        {TStep::Clock, [](TfrmMain* m) -> TOrdFrame* { return new TSetTimeFrame(m); }},
        {TStep::Update, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {TStep::Feedback, [](TfrmMain* m) -> TOrdFrame* { return new TFeedbackFrame(m); }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TGoodbyeFrame(m); }},
        {TStep::ServiceVersion, [](TfrmMain* m) -> TOrdFrame* { return new TWSVerFrame(m); }},
        {TStep::Comment, [](TfrmMain* m) -> TOrdFrame* { return new TMeaCommentFrame(m); }},
        {TStep::Report, [](TfrmMain* m) -> TOrdFrame* { return new TMeaReportFrame(m); }},
        {TStep::Recovery, [](TfrmMain* m) -> TOrdFrame* { return new TRecoveryFrame(m); }},
    };
    return steps;
}
