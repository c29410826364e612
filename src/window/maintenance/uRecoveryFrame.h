#pragma once
// The step that brings back a registrator whose firmware update was cut short: the search found
// its bridge, its firmware does not answer and the data folder keeps the update's marker. It
// explains what happened, has the owner hold MENU and plug the device in again, and flashes the
// kept release with the update step's MENU prompts and progress; then the search runs anew.
#include "uUpdateFirmware.h"

class TRecoveryFrame : public TUpdateFirmFrame {
    Q_OBJECT
public:
    explicit TRecoveryFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;
    // btnNext's handler while a kept release waits: one recovery run.
    void Recover();
};
