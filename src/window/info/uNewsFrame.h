#pragma once
// Step 4: the service's news as HTML in a scrolling label. Without news it passes on at once;
// next comes the version mismatch (22) or the owner login (5). The service is asked on the work
// thread.
#include "uFrame.h"

class QScrollArea;
class THtmlLabel;

class TNewsFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TNewsFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    QScrollArea* ScrollBox1;
    THtmlLabel* lbNews;

private:
    // After the work, on the window's thread: the news, or on at once without any.
    void ShowNews(const QString& news, bool versionMismatch);
};
