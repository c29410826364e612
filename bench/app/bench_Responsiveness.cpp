// How long the window stays without its event loop while the long device and service work of the
// wizard runs: the measurement list, the download, the card write, the upload and the update, each
// through the emulators (the registrator paced like the real link, the service on loopback, the
// time from a local time server), with the download writing its FLAC file and the update running
// the flash programmer. Each runs on a work thread, as the window runs them, with the device moved
// there and back. For each activity it prints two lines:
//   "busy NAME MS": the longest the window's thread took over one event: what the program itself
//     keeps the window from (target: at most 4 ms);
//   "gap NAME MS": the longest time between two ticks of a probe timer in the window's thread,
//     every 2 ms, which adds how late the system wakes the thread.
// Last, "gap idle MS": the same probe with no work at all, for as long as the longest activity
// took: how late this machine wakes a thread that only waits on a timer.
#include "ClockSync.h"
#include "EventLog.h"
#include "PacedLink.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "SntpResponder.h"
#include "MeasureDownload.h"
#include "uINIImage.h"
#include "uMeasure.h"
#include "uUser.h"
#include "log/WorkContext.h"
#include "log/WorkThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Ticks every few milliseconds while the event loop runs; keeps the longest gap between two ticks
// and the longest stretch the event loop was awake.
class TGapProbe {
public:
    TGapProbe()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }
    // The window's thread took this long over one event.
    void Handled(qint64 ns)
    {
        if (m_clock.isValid())
            m_longestBusyNs = qMax(m_longestBusyNs, ns);
    }
    void Start()
    {
        m_longestNs = 0;
        m_longestBusyNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }
    // Counts the stretch up to now as well, then stops; prints both figures.
    void Stop(const char* name)
    {
        Tick();
        m_longestRunMs = qMax(m_longestRunMs, int(m_clock.elapsed()));
        m_timer.stop();
        std::printf("busy %s %.1f\ngap %s %.1f\n", name, double(m_longestBusyNs) / 1e6, name, double(m_longestNs) / 1e6);
    }
    // Only the probe ticks, for as long as the longest activity took.
    void Idle(QApplication& app)
    {
        const int ms = m_longestRunMs;
        QTimer::singleShot(20, [&] {
            Start();
            QTimer::singleShot(ms, [&] {
                Tick();
                m_timer.stop();
                std::printf("gap idle %.1f\n", double(m_longestNs) / 1e6);
                app.quit();
            });
        });
        app.exec();
    }

private:
    void Tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = qMax(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestBusyNs = 0;
    int m_longestRunMs = 0;
};

// Times every event the window's thread handles, outermost only: an event handled inside
// another's handling is part of it.
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    void Time(TGapProbe* probe) { m_probe = probe; }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_probe || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer took;
        took.start();
        const bool handled = QApplication::notify(receiver, event);
        m_probe->Handled(took.nsecsElapsed());
        --m_depth;
        return handled;
    }

private:
    TGapProbe* m_probe = nullptr;
    int m_depth = 0;
};

// Runs the work on the work thread, the device (if any) with it, with the probe ticking in the
// window's thread, and prints the probe's figures.
void Measure(QApplication& app, QProgressBar& bar, TGapProbe& probe, const char* name, const std::function<void()>& work,
             TWorkThread& thread, TDevice* device = nullptr)
{
    bool failed = false;
    const auto done = [&](std::exception_ptr failure) {
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const EException& e) {
                std::printf("%s failed: %s\n", name, qPrintable(e.Message()));
                failed = true;
            }
        }
        if (!failed)
            probe.Stop(name);
        app.quit();
    };
    QTimer::singleShot(20, [&] {
        probe.Start();
        if (device)
            device->MoveToThread(thread.Thread());
        thread.Run(
            [&] {
                const TDevice::TGoesBack back(device, app.thread());
                work();
            },
            done);
    });
    bar.setValue(0);
    app.exec();
    if (failed)
        std::exit(1);
}

// A release newer than the device in image and firmware: an image block of the given size into
// the device's RAM region and the image version; a firmware of the given size for the flash
// programmer; then the alarm cleared and the clock set.
QString UpdateRelease(int imageSize, int firmwareSize)
{
    QByteArray block(imageSize, '\0');
    for (int i = 0; i < imageSize; ++i)
        block[i] = char(i * 7);
    QString firmware = "@1000\r\n09 09\r\n@4000\r\n";
    for (int i = 0; i < firmwareSize; ++i)
        firmware += QString::asprintf("%02X%s", (i * 13) & 0xFF, i % 16 == 15 ? "\r\n" : " ");
    return "[IMAGE]\r\nVERSION=9.0\r\n" + QString("8192,%1=").arg(imageSize) + QString::fromLatin1(block.toHex().toUpper())
           + "\r\n13312,2=0009\r\n[COMMANDS]\r\nALARM=CLEAR\r\nSETTIME=NOW\r\n[FIRMWARE]\r\nVERSION=9.9\r\n"
           + firmware.trimmed() + "\r\nq\r\n";
}

}

int main(int argc, char* argv[])
{
    TTimedApplication app(argc, argv);
    TGapProbe probe;
    app.Time(&probe);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.resize(400, 30);
    bar.show();
    // From the work thread too: the bar moves on the window's thread.
    const auto step = [&bar] { QMetaObject::invokeMethod(&bar, [&bar] { bar.setValue((bar.value() + 1) % 100); }); };
    TWorkThread workThread;

    TPacedLink link;
    RegSim::RegistratorSim& sim = link.Sim;
    TDevice& device = *link.Device;
    device.OnMeasureLoaded = [&](TDevice*) { step(); };

    Measure(app, bar, probe, "list", [&] { device.ReloadMeasurements(); }, workThread, &device);
    QTemporaryDir dir;
    Measure(app, bar, probe, "download", [&] {
        // The shortest measurement held: reading out the others takes minutes each at this
        // speed and the gaps come from the same reads.
        TMeasure* shortest = nullptr;
        for (int i = 0; i < device.Measurements()->Count(); ++i) {
            TMeasure* m = device.Measurements()->Items(i);
            if (!shortest || m->BlockCount() < shortest->BlockCount())
                shortest = m;
        }
        if (!shortest)
            throw EException("no measurement");
        TEventLog log;
        TWorkContext work(log);
        TMeasureDownload download(&device, dir.path() + "/", QString(), work);
        shortest->FileName = download.NextFileName(*shortest);
        download.Store(*shortest, download.ReadSamples(*shortest));
        step();
    }, workThread, &device);
    device.LoadCards();
    device.Cards()->OnCardWriting = [&](TUserList*) { step(); };
    Measure(app, bar, probe, "cardwrite", [&] { device.WriteCards(); }, workThread, &device);

    ServSim::ServiceSim service;
    const QUrl wsdl = service.Start();
    const QString file = dir.filePath("m.flac");
    QByteArray data(1500 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    QFile out(file);
    if (wsdl.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return 1;
    out.close();
    TServiceWrapper wrapper(wsdl.toString());
    wrapper.OnChunkSent = [&](TServiceWrapper*, const QString&, int, int) { step(); };
    Measure(app, bar, probe, "upload", [&] {
        if (wrapper.ClientAuth(ServSim::Model::DefaultSerial, "owner", "secret") <= 0)
            throw EException("login refused");
        const QString result = wrapper.UploadFile(file, "bench");
        if (!result.startsWith("OK"))
            throw EException(result);
    }, workThread);

    TSntpResponder timeServer;
    QString timeServerError;
    if (!timeServer.Start(&timeServerError))
        return 1;
    Measure(app, bar, probe, "clock", [&] {
        TEventLog log;
        TWorkContext work(log);
        TClockSync sync(&device, work);
        if (!sync.Run({timeServer.Address()}))
            throw EException("no time taken");
    }, workThread, &device);

    // The flash programmer runs as its own process against the emulator's bootloader, entered by
    // holding MENU while the port opens; its 3 s pause before the port is reopened is the
    // protocol's.
    TIniImager::SetProgrammerPath(BSL_PATH);
    Measure(app, bar, probe, "update", [&] {
        TIniImager imager(&device);
        imager.OnImageBlock = [&](TIniImager*, int, int, quint32) { step(); };
        imager.OnFirmwareStart = [&](TIniImager*) { sim.SetMenuHeld(true); };
        imager.OnProgramming = [&](TIniImager*) { sim.SetMenuHeld(false); };
        imager.OnProgrammerLine = [&](TIniImager*, const QString&, int) { step(); };
        const int firmwareBytes = 8192;
        imager.Apply(UpdateRelease(2048, firmwareBytes));
        if (sim.FirmwareFlash(0x4000, 4) != QByteArray::fromHex("000D1A27"))
            throw EException("the firmware was not written");
    }, workThread, &device);
    probe.Idle(app);
    return 0;
}
