#pragma once
// A registrator laid out for the measurement steps: two cards, limits that admit every duration
// the download step judges, and the measurements a test asks for; and the main window with the
// pipeline's steps and the step that clears the memory after them, plain frames standing in for
// where they lead.
#include "SimPort.h"

#include "PortWatcher.h"
#include "WorkWait.h"
#include "uMain.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

namespace Fixture {
enum class TSignal {
    Good,           // a wave on both channels
    FlatChannel1,   // channel 1 spans less than 100
    BothClipped,    // 2 % of the frames at the top on channel 1, at the bottom on channel 2
    FlatAndClipped, // channel 1 stuck low, channel 2 stuck high
    OneClipped,     // channel 1 clipped alone
    ExactPercent,   // exactly 1 % at the top on both channels
};

QVector<quint16> Signal(TSignal kind, quint32 blocks);
RegSim::NewMeasurement Measurement(const QByteArray& card, const QDateTime& start, int seconds,
                                   TSignal signal = TSignal::Good, quint16 state = 0);
// Cards 10452 "Анна Петрова" and 10453 "Сергей Волков", MIN_TIME 1, MAX_TIME 1000, serial
// Z3120417, then the measurements in chain order.
void LayOut(RegSim::Registrator& device, const QList<RegSim::NewMeasurement>& measurements);

// The measurement steps 9, 10, 24, 23, 11 and the card write and memory clear step 13 in a real
// main window; 1, 3 and 14 are plain frames.
const TStepTable& Steps();

// The date-time text of a start as it appears in a file name.
QString FileStem(const QDateTime& start);
// The laid-out registrator's folder in a data folder (ending with a separator): where its files
// are kept.
QString DeviceFiles(const QString& dataFolder);

// Commands that selected an address inside the data blocks of the header at headerAddress.
int DataReads(const QList<RegSim::Exchange>& exchanges, quint32 headerAddress, quint32 blocks);
// Commands that write to the device (write byte, commit).
int Writes(const QList<RegSim::Exchange>& exchanges);

struct TWizard {
    TWizard(TSimPort& port);
    ~TWizard();
    // Presses "Далее" of the step shown, and waits for the work it starts.
    void Next();
    QStringList LogTexts() const;
    TStep Current() const;
    // DeviceFiles of the window's data folder.
    QString Files() const;

    QTemporaryDir Data;
    TPortWatcher Watcher;
    std::unique_ptr<TfrmMain> Main;
};
}
