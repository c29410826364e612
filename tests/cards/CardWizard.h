#pragma once
// The real main window with the card steps against the registrator emulator over a
// pseudo-terminal and the local web service over HTTP; plain frames stand in for the steps
// the card steps lead to.
#include "SimPort.h"
#include "TestSupport.h"
#include "WorkWait.h"

#include "Dispatch.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "uDevice.h"
#include "uLoginFrame.h"
#include "uMain.h"
#include "uSyncFrame.h"
#include "uUserFrame.h"

#include <QTreeWidget>
#include <QtTest>

class TCardWizard {
public:
    static const TStepTable& Steps()
    {
        static const auto plain = [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); };
        static const TStepTable steps = {
            {TStep::DeviceSearch, plain},
            {TStep::ServiceCheck, plain},
            {TStep::Login, [](TfrmMain* m) -> TOrdFrame* { return new TLoginFrame(m); }},
            {TStep::Cards, [](TfrmMain* m) -> TOrdFrame* { return new TUserFrame(m); }},
            {TStep::MeasurementList, plain},
            {TStep::CardWrite, [](TfrmMain* m) -> TOrdFrame* { return new TSyncFrame(m); }},
            {TStep::Clock, plain},
            {TStep::Goodbye, plain},
        };
        return steps;
    }

    // The emulator's device is bound, on the service, to the cards of the service's model.
    TCardWizard(ServSim::ServiceSim& sim, const RegSim::Options& options = {}) : Port(options), Sim(sim)
    {
        Main = std::make_unique<TfrmMain>(Steps(), &Watcher);
        Main->show();
        Main->TheDevice = new TDevice(Port.Path);
        Main->TheDevice->RaiseErrors = true;
        Main->TheDevice->Open();
        Serial = Main->TheDevice->SerialNumber();
        Sim.model().Seed(Serial);
        Main->TheService = std::make_unique<TServiceWrapper>(Sim.WsdlAddress().toString());
    }

    // The owner logged in, as step 5 leaves the service wrapper.
    void LogIn() { QVERIFY(Main->TheService->ClientAuth(Serial, "owner", "secret") > 0); }

    // The step whose frame is shown; TStep(-1) for none.
    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::Login, TStep::Cards, TStep::MeasurementList, TStep::CardWrite, TStep::Clock, TStep::Goodbye})
            if (Main->Frame(step) && Main->Frame(step) == Main->CurrentFrame)
                return step;
        return TStep(-1);
    }

    QStringList LogTexts() const
    {
        QStringList texts;
        for (int i = 0; i < Main->Events.Rows().size(); ++i)
            texts << Main->Events.Rows()[i].Text;
        return texts;
    }

    TSimPort Port;
    ServSim::ServiceSim& Sim;
    TPortWatcher Watcher;
    std::unique_ptr<TfrmMain> Main;
    QString Serial;
};
