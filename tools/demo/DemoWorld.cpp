#include "DemoWorld.h"

#include "MemoryMap.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

namespace {
const char* const kLogin = "PETROVA";
const char* const kPassword = "demo2026";

bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    *error = path + ": " + file.errorString();
    return false;
}
}

RegSim::Options TDemoWorld::DemoEmulator()
{
    RegSim::Options options;
    options.recordExchanges = false;
    return options;
}

TDemoWorld::TDemoWorld(const TDemoOptions& options, const RegSim::Options& emulator)
    : m_options(options), m_emulatorOptions(emulator)
{
}

TDemoWorld::~TDemoWorld()
{
    m_time.Stop();
    if (m_service)
        m_service->Stop();
    // The port list seam points at the cable: it goes back to the system's before the cable goes.
    if (m_cable)
        BridgePorts::Install(nullptr, nullptr);
}

QString TDemoWorld::DemoLogin() { return QString::fromLatin1(kLogin); }
QString TDemoWorld::DemoPassword() { return QString::fromLatin1(kPassword); }

QString TDemoWorld::DataFolder() const { return m_folder.filePath("data") + '/'; }
QString TDemoWorld::RecordFolder() const { return m_folder.filePath("service"); }

bool TDemoWorld::Start(QString* error)
{
    if (m_options.Folder.isEmpty()) {
        QTemporaryDir made(QDir::temp().filePath("zorvel3-demo-XXXXXX"));
        made.setAutoRemove(false);
        if (!made.isValid()) {
            *error = "cannot make a folder for the demo: " + made.errorString();
            return false;
        }
        m_folder.setPath(made.path());
    } else {
        m_folder.setPath(QDir(m_options.Folder).absolutePath());
    }
    if (!m_folder.mkpath("settings") || !m_folder.mkpath("data") || !m_folder.mkpath("service/received")) {
        *error = "cannot make the demo's folders in " + m_folder.path();
        return false;
    }
    // Every settings object of the program reads and writes the demo's own files from here on,
    // never the user's, nor values of the machine.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.filePath("settings"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_folder.filePath("settings/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.filePath("settings"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_folder.filePath("settings/system"));
    // The program's log files as well: DIR/state/Zorvel3.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_folder.filePath("state")));

    QString wsdl = m_options.Wsdl;
    if (m_options.UsesEmulator()) {
        m_emulator = std::make_unique<RegSim::RegistratorSim>(m_emulatorOptions);
        if (m_options.Measurements > 0)
            m_emulator->Device().SeedGoodMeasurements(m_options.Measurements);
        m_cable = std::make_unique<TEmulatorCable>(*m_emulator);
    }
    if (m_options.UsesLocalService()) {
        m_service = std::make_unique<ServSim::ServiceSim>();
        // The files go to the record as they arrive and the requests are only counted: the demo's
        // memory then does not grow with the number of measurements.
        m_service->model().StoreReceivedFilesIn(QDir(RecordFolder()).filePath("received"));
        m_service->CountRequestsOnly(true);
        // A registrator named by --device is taken for the emulator run on its own: the service
        // knows the emulator's serial number.
        const QByteArray sn = m_emulator ? m_emulator->Device().Read(RegSim::Map::SN, RegSim::Map::SN_SIZE)
                                         : QByteArray(RegSim::Registrator::SeedSerial);
        SeedService(QString::fromLatin1(sn.left(sn.indexOf('\0') < 0 ? sn.size() : sn.indexOf('\0'))));
        wsdl = m_service->Start().toString();
        if (wsdl.isEmpty()) {
            *error = "the local web service cannot listen on 127.0.0.1";
            return false;
        }
    }
    QString timeServer = m_options.TimeServer;
    if (timeServer.isEmpty()) {
        if (!m_time.Start(error)) {
            *error = "the local time server cannot listen on 127.0.0.1: " + *error;
            return false;
        }
        timeServer = m_time.Address();
    }
    Settings::SetValue("WSDL", wsdl);
    Settings::SetValue("TimeServer", timeServer);
    QSettings(Settings::Organization(), Settings::Application()).setValue("TimeServers", QStringList{timeServer});

    if (m_cable) {
        m_cable->InstallAsBridgePorts();
        if (!m_cable->PlugIn(error)) {
            *error = "the emulated registrator has no port: " + *error;
            return false;
        }
    } else {
        // A port the user named is trusted as given, as the command-line tool's --port is.
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{m_options.Device}),
                             std::make_unique<TNamedBridgeCheck>(QStringList{m_options.Device}));
    }
    return true;
}

// The service knows the emulated registrator's owner and binds to it cards that make every kind
// of row of the card plan: two cards the device has and keeps, one it has and the service has
// blocked, one the service has deleted, and one the device lacks and gets.
void TDemoWorld::SeedService(const QString& serial)
{
    ServSim::Model& model = m_service->model();
    model.Seed(serial);
    model.SetAccounts({{10452, kLogin, kPassword, "Петрова Анна Сергеевна", {serial}}});
    model.SetCards({
        {10452, "Анна Петрова", "Петрова Анна Сергеевна", serial, ServSim::csActive, true},
        {10453, "Сергей Волков", "Волков Сергей Николаевич", serial, ServSim::csActive, false},
        {11870, "Мария Соколова", "Соколова Мария Андреевна", serial, ServSim::csBlocked, false},
        {12004, "Олег Ёлкин", "Ёлкин Олег Павлович", serial, ServSim::csDeleted, false},
        {13115, "Ирина Лебедева", "Лебедева Ирина Юрьевна", serial, ServSim::csActive, false},
        {13116, "Павел Орлов", "Орлов Павел Ильич", serial, ServSim::csBlocked, false},
    });
    // One chunk of the upload arrives damaged and is sent again.
    m_service->ScriptChunkReply(2, "ERR2");
}

bool TDemoWorld::SaveRecord(QString* error)
{
    m_time.Stop();
    bool saved = true;
    if (m_service) {
        m_service->Stop();
        const ServSim::Model& model = m_service->model();
        QJsonArray files;
        int index = 0;
        for (const ServSim::ReceivedFile& file : model.ReceivedFiles()) {
            QString stored = QStringLiteral("received/%1-%2").arg(++index, 2, 10, QLatin1Char('0')).arg(file.fileName);
            if (file.path.isEmpty())
                saved = saved && WriteFile(QDir(RecordFolder()).filePath(stored), file.data, error);
            else
                stored = QDir(RecordFolder()).relativeFilePath(file.path);
            QFile kept(QDir(RecordFolder()).filePath(stored));
            QCryptographicHash md5(QCryptographicHash::Md5);
            if (!kept.open(QIODevice::ReadOnly) || !md5.addData(&kept)) {
                *error = kept.fileName() + ": " + kept.errorString();
                saved = false;
            }
            files.append(QJsonObject{
                {"fileName", file.fileName},
                {"owner", file.owner},
                {"comment", file.comment},
                {"size", kept.size()},
                {"md5", QString::fromLatin1(md5.result().toHex())},
                {"stored", stored},
            });
        }
        QJsonArray feedback;
        for (const ServSim::Feedback& message : model.Feedbacks())
            feedback.append(QJsonObject{{"sender", message.sender}, {"report", message.report}, {"log", message.log}});
        QJsonObject requests;
        for (const auto& [operation, count] : m_service->RequestCounts())
            requests[operation] = count;
        const QJsonObject record{{"files", files}, {"feedback", feedback}, {"requests", requests}};
        saved = saved && WriteFile(QDir(RecordFolder()).filePath("record.json"), QJsonDocument(record).toJson(), error);
        saved = saved && WriteFile(QDir(RecordFolder()).filePath("summary.txt"), m_service->Summary().toUtf8(), error);
    }
    if (m_emulator) {
        m_emulator->Stop();
        saved = saved && m_emulator->Device().Save(m_folder.filePath("registrator.img"), error);
    }
    return saved;
}
