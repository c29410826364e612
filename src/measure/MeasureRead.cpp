/*
 * Reads the listed measurements off the device one after another and turns its trace texts into
 * progress. Run adds up the block counts for a total, hooks the device's trace and gives each
 * measurement to TMeasureDownload; block reports arriving during a visit advance the TTimeLeft
 * counter, which supplies both the bytes done and the time text. Run does not call MakeFolder, so
 * making the folders is a step of its own.
 */
#include "MeasureRead.h"

#include "EventLog.h"
#include "log/WorkContext.h"
#include "Locations.h"
#include "MeasureDownload.h"
#include "MessageKind.h"
#include "PrivateFiles.h"
#include "SentJournal.h"
#include "TimeLeft.h"
#include "uDevice.h"
#include "uMeaStates.h"
#include "uMeasure.h"


namespace {
// A trace text longer than this is the report of one 512-byte block read.
const int kBlockTraceLength = 512;
const qint64 kBlockBytes = 512;

// Tracing on and the read's progress handler on the device for as long as it lives; the
// handler there before comes back afterwards, however the work ends.
class TTraceProgress {
public:
    TTraceProgress(TDevice& device, std::function<void(QObject*, bool, const QString&)> handler)
        : m_device(device), m_before(device.OnTrace)
    {
        m_device.OnTrace = std::move(handler);
        m_device.TraceEnabled = true;
    }
    ~TTraceProgress()
    {
        // Tracing stops before the old handler returns, the reverse of the constructor, which sets
        // its handler before tracing starts.
        m_device.TraceEnabled = false;
        m_device.OnTrace = m_before;
    }
    TTraceProgress(const TTraceProgress&) = delete;
    TTraceProgress& operator=(const TTraceProgress&) = delete;

private:
    TDevice& m_device;
    std::function<void(QObject*, bool, const QString&)> m_before;
};
}

TMeasureRead::TMeasureRead(TDevice& device, const QString& dataFolder, TWorkContext& work)
    : m_device(device), m_dataFolder(dataFolder), m_work(work)
{
}

QString TMeasureRead::DeviceFolder() const
{
    return Locations::DeviceFolder(m_dataFolder, TSentJournal::SerialOf(m_device));
}

bool TMeasureRead::MakeFolder()
{
    const QString folder = DeviceFolder();
    if (PrivateFiles::MakeFolder(m_dataFolder) && PrivateFiles::MakeFolder(folder))
        return true;
    m_work.Log().Add("Невозможно создать каталог " + folder, mkError);
    return false;
}

void TMeasureRead::Run()
{
    TMeaList* list = m_device.Measurements();
    const int count = list->Count();
    qint64 blocks = 0;
    for (int i = 0; i < count; ++i)
        blocks += list->Items(i)->BlockCount();
    TTimeLeft left;
    left.Start(blocks * kBlockBytes);
    QString current;
    // Holds current by reference, so a call from the trace handler reports the row text set last.
    const auto moved = [this, &left, &current, blocks] {
        m_work.Progress({left.Done(), blocks * kBlockBytes, "байт", current, left.Text()});
        m_work.Pause();
    };
    m_visited = 0;
    const TWorkContext::TCuttable cuttable(m_work, "чтение измерений");
    moved();
    try {
        // Declared inside the try, so a throw takes the handler off before the catch runs, and the
        // handler never outlives left and moved, which it refers to.
        const TTraceProgress trace(m_device, [&left, &moved](QObject*, bool, const QString& text) {
            if (text.size() > kBlockTraceLength) {
                left.Moved(kBlockBytes);
                moved();
            }
        });
        const TDevice::TIdle idle(&m_device, [this] { m_work.Pause(); });
        TMeasureDownload download(&m_device, DeviceFolder(), m_dataFolder, m_work);
        for (int i = 0; i < count; ++i) {
            m_work.StopPoint();
            TMeasure* m = list->Items(i);
            current = QString("%1 из %2, измерение %3 от %4").arg(i + 1).arg(count).arg(m->CardName, MeasureText(*m));
            m_work.Log().Add(current, mkInfo);
            moved();
            m->FileName = download.NextFileName(*m);
            // Taken before the visit to find what it left unread: with 10 blocks counted and 4
            // reported, 5120 - 2048 = 3072 bytes are dropped, and Done still grows by the full
            // 5120. If more blocks are reported than counted, the difference is negative and qMax
            // makes it 0.
            const qint64 doneBefore = left.Done();
            download.Visit(*m);
            ++m_visited;
            // A measurement kept as it is, or read in fewer blocks than counted, is done too.
            left.Dropped(qMax<qint64>(0, m->BlockCount() * kBlockBytes - (left.Done() - doneBefore)));
            moved();
        }
    } catch (const ECancelled&) {
        m_work.Log().Add("Чтение измерений прервано.", mkWarning);
        throw;
    }
    m_work.Log().Add("Загрузка измерений из памяти прибора завершена.", mkInfo);
}
