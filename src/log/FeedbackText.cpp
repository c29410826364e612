/*
 * One pass over the rows builds the text and remembers whether an error was among them.
 */
#include "FeedbackText.h"

TFeedbackLog FeedbackText(const TEventLog& log)
{
    TFeedbackLog result;
    for (const TEventRow& row : log.Rows()) {
        result.HasError = result.HasError || row.Kind == mkError;
        result.Text += TEventLog::KindText(row.Kind) + '\t' + row.Time + '\t' + row.Text + "\r\n";
    }
    return result;
}
