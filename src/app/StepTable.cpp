/*
 * Ties step numbers to functions that build the matching frames, so that TfrmMain can open a step
 * by number: it calls the function on the first visit and reuses the frame afterwards.
 */
#include "StepTable.h"

#include "uDeviceFrame.h"
#include "uFeedbackFrame.h"
#include "uGoodbyeFrame.h"
#include "uInitFrame.h"
#include "uLoginFrame.h"
#include "uNewsFrame.h"
#include "uSetTimeFrame.h"
#include "uUpdateFirmware.h"
#include "uSyncFrame.h"
#include "uUserFrame.h"
#include "uWSVerFrame.h"
#include "uWebFrame.h"

const TStepTable& ProgramSteps()
{
    // Filled once, on the first call. For a number without a row GoToStep returns and leaves the
    // current frame showing; 21 needs no row, because GoToStep ends the program before it looks
    // here.
    static const TStepTable steps = {
        {0, [](TfrmMain* m) -> TOrdFrame* { return new TInitFrame(m); }},
        {1, [](TfrmMain* m) -> TOrdFrame* { return new TDeviceFrame(m); }},
        {3, [](TfrmMain* m) -> TOrdFrame* { return new TWebFrame(m); }},
        {4, [](TfrmMain* m) -> TOrdFrame* { return new TNewsFrame(m); }},
        {14, [](TfrmMain* m) -> TOrdFrame* { return new TSetTimeFrame(m); }},
        {17, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {18, [](TfrmMain* m) -> TOrdFrame* { return new TFeedbackFrame(m); }},
        {5, [](TfrmMain* m) -> TOrdFrame* { return new TLoginFrame(m); }},
        {7, [](TfrmMain* m) -> TOrdFrame* { return new TUserFrame(m); }},
        {13, [](TfrmMain* m) -> TOrdFrame* { return new TSyncFrame(m); }},
        {20, [](TfrmMain* m) -> TOrdFrame* { return new TGoodbyeFrame(m); }},
        {22, [](TfrmMain* m) -> TOrdFrame* { return new TWSVerFrame(m); }},
    };
    return steps;
}
