#include "SyncCommand.h"

#include "CardPlan.h"
#include "CardWrite.h"
#include "ClockSync.h"
#include "CommandHelp.h"
#include "DeviceCommands.h"
#include "DeviceUpdate.h"
#include "EventLog.h"
#include "Exception.h"
#include "ListRead.h"
#include "Locations.h"
#include "MeasureRead.h"
#include "MemoryClear.h"
#include "OwnerLogin.h"
#include "PasswordOption.h"
#include "ServiceWrap.h"
#include "ReleaseCommands.h"
#include "RunLock.h"
#include "ToolStop.h"
#include "Settings.h"
#include "UpdateRecovery.h"
#include "UploadPasses.h"
#include "uDevice.h"
#include "road/Road.h"
#include "uMeasure.h"
#include "log/WorkContext.h"

#include <QDir>
#include <QLocale>
#include <unistd.h>

namespace {
const int kDelivered = 0;
const int kNotDelivered = 1;
const int kUsageError = 2;

struct TSyncOptions {
    QString Port;
    QString Wsdl;
    QString TimeServer;
    QString Login;
    QString Password;
    QString Comment;
    QString DataFolder;
    bool NoUpdate = false;
};

bool ParseOptions(QStringList args, TSyncOptions& options, QTextStream& err)
{
    const auto usage = [&err](const QString& why) {
        err << "zorvel3-tool sync: " << why << "\n" << CommandHelp::UsageLine("sync") << "\n";
        return false;
    };
    bool passwordGiven = false;
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        QString* value = word == "--port"          ? &options.Port
                         : word == "--wsdl"        ? &options.Wsdl
                         : word == "--time-server" ? &options.TimeServer
                         : word == "--login"       ? &options.Login
                         : word == "--password"    ? &options.Password
                         : word == "--comment"     ? &options.Comment
                         : word == "--data"        ? &options.DataFolder
                                                   : nullptr;
        if (word == "--no-update") {
            options.NoUpdate = true;
        } else if (!value) {
            return usage("лишнее: " + word);
        } else if (args.isEmpty()) {
            return usage("после " + word + " нужно значение");
        } else {
            *value = args.takeFirst();
            passwordGiven = passwordGiven || value == &options.Password;
        }
    }
    if (options.Login.isEmpty() || !passwordGiven)
        return usage("нужны --login и --password");
    QString host;
    quint16 port = 0;
    if (!options.TimeServer.isEmpty() && (!SplitTimeServer(options.TimeServer, host, port) || host.isEmpty()))
        return usage("после --time-server нужен УЗЕЛ или УЗЕЛ:ПОРТ (ПОРТ от 1 до 65535)");
    options.Password = PasswordOption(options.Password, err);
    return true;
}

// The wizard's road, step by step; every row of its event log is printed as it comes. Where the
// window would ask the owner again, the tool has no one to ask: the road goes on to its end
// undelivered. A step that cannot go on throws; the road then ends there, undelivered.
class TSyncRoad {
public:
    TSyncRoad(const TSyncOptions& options, QTextStream& out, QTextStream& err)
        : m_options(options), m_out(out), m_err(err)
    {
        m_log.OnAdded = [this](const TEventRow& row) {
            EndProgress();
            m_out << row.Time << "  " << TEventLog::KindText(row.Kind) << "  " << row.Text << "\n" << Qt::flush;
        };
        m_work.OnProgress = [this](const TWorkContext::TProgress& p) {
            if (!p.Text.isEmpty())
                m_current = p.Text;
            Progress(m_stage + m_current + ", " + Megabytes(p.Done) + " из " + Megabytes(p.Total) + " МБ"
                     + (p.TimeLeft.isEmpty() ? QString() : " — " + p.TimeLeft));
        };
    }

    int Run();

private:
    void Log(const QString& text, int kind) { m_log.Add(text, kind); }
    // One line on a terminal that follows long work; nothing when standard error is no terminal.
    void Progress(const QString& text)
    {
        if (!m_terminal)
            return;
        m_err << "\r\033[K" << text << Qt::flush;
        m_progressShown = true;
    }
    void EndProgress()
    {
        if (m_progressShown)
            m_err << "\r\033[K" << Qt::flush;
        m_progressShown = false;
    }

    // In the user's number format: "4,1" in Russian.
    static QString Megabytes(qint64 bytes) { return QLocale().toString(double(bytes) / (1024 * 1024), 'f', 1); }
    // The line of long work: its stage and the piece under way.
    void Stage(const QString& stage)
    {
        m_stage = stage;
        m_current.clear();
    }

    // Something was not delivered; the road goes on where the wizard's would.
    void Undelivered() { m_delivered = false; }

    TOutcome RunStep(TStep step);
    TOutcome SearchDevice();
    TOutcome CheckService();
    TOutcome Login();
    TOutcome PlanCards();
    TOutcome ListMeasurements();
    TOutcome ReadOut();
    TOutcome Rate();
    TOutcome Comment();
    TOutcome Upload();
    void ClearMemory();
    TOutcome WriteCards();
    TOutcome SetClock();
    TOutcome Update();

    const TSyncOptions& m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    TEventLog m_log;
    // Ctrl-C, a hang-up or a termination stop the road at its next safe point.
    TWorkContext m_work{m_log};
    QString m_stage;
    QString m_current;
    const bool m_terminal = isatty(STDERR_FILENO);
    bool m_progressShown = false;
    bool m_delivered = true;
    bool m_cardsChanged = false;
    QString m_folder;
    TRunLock m_lock{TRunLock::TRun::Tool};
    std::unique_ptr<TDevice> m_device;
    std::unique_ptr<TServiceWrapper> m_service;
};

TOutcome TSyncRoad::RunStep(TStep step)
{
    switch (step) {
    case TStep::DeviceSearch:
        return SearchDevice();
    case TStep::Recovery:
        // The recovery needs the saved release and the owner at the MENU button: a command of
        // its own.
        throw EException("Прибор не отвечает: обновление его прошивки было прервано. Восстановите ее: "
                         + CommandHelp::UsageLine("device recover"));
    case TStep::ServiceCheck:
        return CheckService();
    case TStep::ServiceVersion:
        Log("Версия ПО не соответствует версии веб-службы", mkError);
        Undelivered();
        break;
    case TStep::Login:
        return Login();
    case TStep::Cards:
        return PlanCards();
    case TStep::MeasurementList:
        return ListMeasurements();
    case TStep::ReadOut:
        return ReadOut();
    case TStep::Report:
        return Rate();
    case TStep::Comment:
        return Comment();
    case TStep::Upload:
        return Upload();
    case TStep::CardWrite:
        return WriteCards();
    case TStep::Clock:
        return SetClock();
    case TStep::Update:
        return Update();
    // What only the window shows: the welcome, the news, the feedback form, the goodbye.
    case TStep::Start:
    case TStep::News:
    case TStep::Feedback:
    case TStep::Goodbye:
    case TStep::End:
        break;
    }
    return TOutcome::Done;
}

TOutcome TSyncRoad::SearchDevice()
{
    Log("Поиск регистратора....", mkInfo);
    m_device = OpenDevice(m_options.Port, false, m_err, &m_log);
    // A firmware update cut short leaves a device that only its bootloader answers.
    if (TUpdateRecovery(m_folder).Needed(*m_device))
        return TOutcome::NeedsRecovery;
    LockDevice(m_lock, *m_device, m_folder, [this](const QString& text) { Log(text, mkWarning); });
    return TOutcome::Done;
}

// The news is the window's: the tool goes past it.
TOutcome TSyncRoad::CheckService()
{
    Log("Соединение с веб-службой....", mkInfo);
    m_service = std::make_unique<TServiceWrapper>(m_options.Wsdl);
    m_service->OnFailure = [this](TServiceWrapper*, const QString& text) { Log(text, mkError); };
    const QString addressNote = m_service->AddressNote();
    if (!addressNote.isEmpty())
        Log(addressNote, mkWarning);
    Log("Web-служба доступна, версия " + m_service->Welcome(), mkInfo);
    return m_service->WSVersion() != ServiceInterfaceVersion ? TOutcome::VersionMismatch : TOutcome::Done;
}

// One login is all the tool has: a rejected one ends the run.
TOutcome TSyncRoad::Login()
{
    TOwnerLogin::Start(m_log);
    TOwnerLogin login(*m_device, *m_service, m_log);
    if (login.Run(m_options.Login, m_options.Password) == TLoginResult::Authorized)
        return TOutcome::Authorized;
    Undelivered();
    return TOutcome::AttemptsUsedUp;
}

// No card on either side: the measurements the device holds stay there undelivered.
TOutcome TSyncRoad::PlanCards()
{
    TCardPlan plan(*m_device, *m_service, m_log);
    plan.OnProgress = [this](int loaded, int total) { Progress(QString("Карты: %1 из %2").arg(loaded).arg(total)); };
    const int count = plan.Run();
    m_cardsChanged = plan.CardsChanged();
    if (count == 0 && TListRead(*m_device, m_work).Skip() > 0)
        Undelivered();
    return count != 0 ? TOutcome::Done : TOutcome::NoCards;
}

TOutcome TSyncRoad::WriteCards()
{
    Log("Обновляется список карт пользователей....", mkInfo);
    // The erase and the card write end together: a stop asked meanwhile waits for both.
    const TWorkContext::TUncuttable unit(m_work, TCardWrite::UncuttableText);
    ClearMemory();
    // No card list is left only after the device's cards were erased on purpose.
    if (!m_cardsChanged || !m_device->Cards())
        return TOutcome::Done;
    TCardWrite write(*m_device, m_log);
    write.OnCard = [this](const QString& name) { Progress(TCardWrite::CardText(name)); };
    write.Run();
    if (!write.NotWritten().isEmpty())
        Undelivered();
    return TOutcome::Done;
}

TOutcome TSyncRoad::SetClock()
{
    TClockSync sync(m_device.get(), m_work);
    const QStringList servers = m_options.TimeServer.isEmpty() ? Settings::TimeServers() : QStringList{m_options.TimeServer};
    if (!sync.Run(servers))
        Undelivered();
    const bool due = !m_options.NoUpdate
                     && TDeviceUpdate::Due(m_device.get(), m_service->FirmwareVersion(), m_service->ImageVersion(), m_folder);
    return due ? TOutcome::UpdateDue : TOutcome::UpdateNotDue;
}

// One attempt: a failed update is not repeated here.
TOutcome TSyncRoad::Update()
{
    TDeviceUpdate update(m_device.get(), m_service.get(), m_log);
    update.KeepFolder = m_folder;
    update.Report.OnMenu = [this, ask = MenuOnTerminal(m_out)](TUpdateReport::TMenu menu) {
        EndProgress();
        ask(menu);
    };
    update.Report.Work = &m_work;
    update.Report.OnStatus = [this](const QString& text) { Progress(text); };
    const TDeviceUpdate::TResult result = update.Run();
    if (result == TDeviceUpdate::TResult::Updated || result == TDeviceUpdate::TResult::NotNeeded)
        return TOutcome::Done;
    Undelivered();
    return TOutcome::AttemptsUsedUp;
}

TOutcome TSyncRoad::ListMeasurements()
{
    Log("Чтение списка измерений....", mkInfo);
    TListRead list(*m_device, m_work);
    list.OnMeasure = [this, &list](const TMeasure&, int index) {
        Progress(QString("Чтение списка измерений: %1 из %2").arg(index + 1).arg(list.Stored()));
    };
    // An incomplete list keeps the memory: the clear at the card write says so.
    list.Run();
    return m_device->Measurements()->Count() == 0 ? TOutcome::NoMeasurements : TOutcome::Done;
}

// The measurements read into files in the data folder. Where the files cannot be kept, the
// memory is left as it is.
TOutcome TSyncRoad::ReadOut()
{
    Log("Загрузка измерений из прибора....", mkInfo);
    TMeasureRead read(*m_device, m_folder, m_work);
    if (!read.MakeFolder()) {
        Undelivered();
        return TOutcome::FolderFailed;
    }
    Stage("Загрузка: ");
    read.Run();
    return TOutcome::Done;
}

// What was read and rated leaves the list; the open measurements remain to be sent.
TOutcome TSyncRoad::Rate()
{
    TMeaList& measurements = *m_device->Measurements();
    measurements.DropFinished();
    return measurements.Count() == 0 ? TOutcome::NoMeasurements : TOutcome::Done;
}

// Every open measurement gets the comment given on the command line.
TOutcome TSyncRoad::Comment()
{
    TMeaList& measurements = *m_device->Measurements();
    for (int i = 0; i < measurements.Count(); ++i)
        measurements.Items(i)->Comment = m_options.Comment;
    return TOutcome::Done;
}

TOutcome TSyncRoad::Upload()
{
    Log("Отправка измерений на сервер....", mkInfo);
    TUploadPasses passes(*m_device->Measurements(), *m_service, m_folder, m_work);
    Stage(QString());
    if (passes.Run() != 0)
        Undelivered();
    return TOutcome::Done;
}

void TSyncRoad::ClearMemory()
{
    TMemoryClear clear(*m_device, m_folder, m_log);
    if (!clear.Run(*m_device->Measurements()))
        Undelivered();
}

int TSyncRoad::Run()
{
    m_folder = m_options.DataFolder.isEmpty() ? Locations::DataFolder() : QDir(m_options.DataFolder).absolutePath() + '/';
    const ToolStop::TStoppable stoppable(m_work);
    try {
        // The work after the search waits for the device and the service in turns; a device
        // that goes away fails the next exchange with it, and the road ends there.
        for (TStep step = TStep::DeviceSearch; step != TStep::End;) {
            // Between the steps, and inside the read-out and the upload, a stop is taken.
            m_work.StopPoint();
            const TOutcome outcome = RunStep(step);
            step = TRoad::Next(step, outcome);
        }
    } catch (const ECancelled&) {
        // What was finished stays; the tool says the road was stopped.
        m_delivered = false;
    } catch (const EExceptionWebService&) {
        // The service wrapper has logged the failure as it raised it.
        m_delivered = false;
    } catch (const EException& e) {
        if (!e.Message().isEmpty())
            Log(e.Message(), mkError);
        m_delivered = false;
    }
    EndProgress();
    return m_delivered ? kDelivered : kNotDelivered;
}
}

int RunSyncCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    TSyncOptions options;
    if (!ParseOptions(args, options, err))
        return kUsageError;
    return TSyncRoad(options, out, err).Run();
}
