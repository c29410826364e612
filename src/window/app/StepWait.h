#pragma once
// The one place where the window's events run while a step works. The work itself knows no
// window: it calls the wait it was given between its pieces (a device block, a card, a chunk),
// and each frame gives it this one. The engine holds back the user's input and a port removal
// meanwhile (TfrmMain::ActivateFrame), so what runs here is painting, timers and notices that
// only mark what happened.
namespace StepWait {
void Events();
}
