#pragma once
// Step 3: the connection to the web service. Each press of "Далее" makes a new service client
// and asks for the welcome record; it decides between news (4), the version mismatch (22) and
// the owner login (5). From the fourth failed check on, "Далее" leads to the closing step. The
// service is asked on the work thread.
#include "uFrame.h"

#include <optional>

class TWebFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TWebFrame(TfrmMain* owner);
    void RunStep() override;

    // The handler of "Далее" while the check is pending: the check goes to the work thread.
    void CheckService();
    int FailureCount() const { return m_failureCount; }

private:
    // What the check found, for the window's thread.
    struct TCheck {
        // Why the check failed, when it did.
        std::optional<QString> Failure;
        QString Version;
        bool NewsReady = false;
        QString InterfaceVersion;
    };
    void ShowCheck(const TCheck& check);

    // Counts for the whole run: neither a success nor showing the step again resets it.
    int m_failureCount = 0;
    // The replaced service address has been logged: once a run, not at every check.
    bool m_addressNoted = false;
};
