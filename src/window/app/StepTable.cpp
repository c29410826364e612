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
    static const TStepTable steps = {
        {0, [](TfrmMain* m) -> TOrdFrame* { return new TInitFrame(m); }},
        {1, [](TfrmMain* m) -> TOrdFrame* { return new TDeviceFrame(m); }},
        {3, [](TfrmMain* m) -> TOrdFrame* { return new TWebFrame(m); }},
        {4, [](TfrmMain* m) -> TOrdFrame* { return new TNewsFrame(m); }},
        {5, [](TfrmMain* m) -> TOrdFrame* { return new TLoginFrame(m); }},
        {7, [](TfrmMain* m) -> TOrdFrame* { return new TUserFrame(m); }},
        {9, [](TfrmMain* m) -> TOrdFrame* { return new TMeaListFrame(m); }},
        {10, [](TfrmMain* m) -> TOrdFrame* { return new TMeasureFrame(m); }},
        {11, [](TfrmMain* m) -> TOrdFrame* { return new TUploadFrame(m); }},
        {13, [](TfrmMain* m) -> TOrdFrame* { return new TSyncFrame(m); }},
        {14, [](TfrmMain* m) -> TOrdFrame* { return new TSetTimeFrame(m); }},
        {17, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {18, [](TfrmMain* m) -> TOrdFrame* { return new TFeedbackFrame(m); }},
        {20, [](TfrmMain* m) -> TOrdFrame* { return new TGoodbyeFrame(m); }},
        {22, [](TfrmMain* m) -> TOrdFrame* { return new TWSVerFrame(m); }},
        {23, [](TfrmMain* m) -> TOrdFrame* { return new TMeaCommentFrame(m); }},
        {24, [](TfrmMain* m) -> TOrdFrame* { return new TMeaReportFrame(m); }},
        {RecoveryStep, [](TfrmMain* m) -> TOrdFrame* { return new TRecoveryFrame(m); }},
    };
    return steps;
}
