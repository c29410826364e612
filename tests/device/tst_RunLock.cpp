// The lock of a run on one registrator, on real files: a second run for the same registrator is
// refused and told which run holds it, runs for other registrators go on beside it, a holder
// that dies lets it go, and no serial number names a folder outside the data folder.
#include "Locations.h"
#include "RunLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {
QString Busy(const QString& serial, const QString& holder)
{
    return QString("Регистратор %1 занят: с ним работает другой запуск программы (%2).").arg(serial, holder);
}
}

class TestRunLock : public QObject {
    Q_OBJECT
private slots:
    void oneRunPerRegistrator()
    {
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        const QString pid = QString::number(QCoreApplication::applicationPid());
        TRunLock window(TRunLock::TRun::Window);
        TRunLock tool(TRunLock::TRun::Tool);
        TRunLock other(TRunLock::TRun::Tool);
        QCOMPARE(window.Take(folder, "Z3120417"), TRunLock::TResult::Taken);
        QCOMPARE(tool.Take(folder, "Z3120417"), TRunLock::TResult::Busy);
        QCOMPARE(tool.Text(), Busy("Z3120417", "окно программы, процесс " + pid));
        QVERIFY(!tool.Holds());
        // Another registrator on the same data folder.
        QCOMPARE(other.Take(folder, "Z3120418"), TRunLock::TResult::Taken);
        QCOMPARE(window.Take(folder, "Z3120418"), TRunLock::TResult::Busy);
        QCOMPARE(window.Text(), Busy("Z3120418", "zorvel3-tool, процесс " + pid));
        // A failed take let go of what the run held before.
        QVERIFY(!window.Holds());
        QCOMPARE(tool.Take(folder, "Z3120417"), TRunLock::TResult::Taken);
        tool.Release();
        QCOMPARE(window.Take(folder, "Z3120417"), TRunLock::TResult::Taken);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder + "Z3120417/" + TRunLock::FileName()).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(::stat(QFile::encodeName(folder + "Z3120417").constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0700);
    }

    // A holder killed with no chance to clean up leaves no lock behind.
    void holderThatDiesLetsGo()
    {
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        const QString path = folder + "Z3120417/" + TRunLock::FileName();
        QProcess holder;
        holder.start("python3", {"-c",
                                 "import fcntl, os, sys\n"
                                 "os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)\n"
                                 "f = open(sys.argv[1], 'a+')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "f.truncate(0); f.write('pid=%d\\nrun=tool\\n' % os.getpid()); f.flush()\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.read()\n",
                                 path});
        while (!holder.canReadLine())
            QVERIFY2(holder.waitForReadyRead(30000), qPrintable(holder.errorString()));
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));
        TRunLock lock(TRunLock::TRun::Window);
        QCOMPARE(lock.Take(folder, "Z3120417"), TRunLock::TResult::Busy);
        QCOMPARE(lock.Text(), Busy("Z3120417", "zorvel3-tool, процесс " + QString::number(holder.processId())));
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(lock.Take(folder, "Z3120417"), TRunLock::TResult::Taken);
    }

    // Where nothing can be made, the run hears why and may go on.
    void nowhereToLock()
    {
        QTemporaryDir data;
        QFile blocker(data.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TRunLock lock(TRunLock::TRun::Tool);
        QCOMPARE(lock.Take(data.filePath("file") + "/data/", "Z3120417"), TRunLock::TResult::Failed);
        QVERIFY2(lock.Text().startsWith("Не удалось занять регистратор Z3120417 для этого запуска программы: файл "
                                        + data.filePath("file") + "/data/Z3120417/run.lock не создается"),
                 qPrintable(lock.Text()));
    }

    void deviceFolder_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("a serial number") << "Z3120417" << "Z3120417";
        QTest::newRow("none") << "" << "%";
        QTest::newRow("the folder itself") << "." << "%2E";
        QTest::newRow("the folder above") << ".." << "%2E%2E";
        QTest::newRow("a path") << "../../x" << "%2E%2E%2F%2E%2E%2Fx";
        QTest::newRow("blanks and a backslash") << "Z3 1\\7" << "Z3%201%5C7";
        QTest::newRow("Cyrillic") << "Ж1" << "%D0%961";
        QTest::newRow("hyphen and underscore") << "Z3-1_7" << "Z3-1_7";
    }
    void deviceFolder()
    {
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QCOMPARE(Locations::DeviceFolder("/data/", serial), "/data/" + name + "/");
    }
};

QTEST_MAIN(TestRunLock)
#include "tst_RunLock.moc"
