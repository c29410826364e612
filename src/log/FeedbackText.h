#pragma once
// The event log as the makers receive it with the owner's remarks.
#include "EventLog.h"

struct TFeedbackLog {
    // One line per row of the log, first to last: kind, TAB, date and time, TAB, text, CR LF.
    QString Text;
    // Some row of the log is an error.
    bool HasError = false;

    // What goes with the remarks: the whole log when it holds an error, else nothing, so that a
    // run that went well does not burden the makers with its rows.
    QString ToSend() const { return HasError ? Text : QString(); }
};

TFeedbackLog FeedbackText(const TEventLog& log);
