// The event log's file: one per run, created with the first row, every row on disk at once, the
// files of the last runs kept and nothing else of the folder touched.
#include "EventLogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList LogFiles(const QString& folder)
{
    return QDir(folder).entryList({"zorvel3-*.log"}, QDir::Files, QDir::Name);
}

bool MakeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("earlier run\n") > 0;
}

// The name an earlier run left, sorting before every name of today.
QString EarlierName(int i) { return QString("zorvel3-20200101-0000%1-1.log").arg(i, 2, 10, QChar('0')); }
}

class TestEventLogFile : public QObject {
    Q_OBJECT
private slots:
    void rowsReachTheFileAtOnce()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("state/Zorvel3");
        TEventLogFile log(folder);
        QVERIFY(!QDir(folder).exists());   // nothing before the first row
        log.Write("15.12.2026 11:02:03", "Инфо", "Поиск устройства....");
        log.Write("15.12.2026 11:02:04", "Ошибка", "две\r\nстроки\nв одной");
        QCOMPARE(LogFiles(folder).size(), 1);
        QCOMPARE(QFileInfo(log.FileName()).dir().absolutePath(), QDir(folder).absolutePath());
        QFile file(log.FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), QString("15.12.2026 11:02:03\tИнфо\tПоиск устройства....\n"
                                                            "15.12.2026 11:02:04\tОшибка\tдве строки в одной\n"));
        // For the user's eyes only.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QCOMPARE(QFile::permissions(folder) & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    }

    void lastRunsKept_data()
    {
        QTest::addColumn<int>("earlier");   // files of earlier runs in the folder
        QTest::newRow("none") << 0;
        QTest::newRow("a few") << 5;
        QTest::newRow("one short of the limit") << TEventLogFile::Kept - 1;
        QTest::newRow("at the limit") << TEventLogFile::Kept;
        QTest::newRow("beyond it") << TEventLogFile::Kept + 6;
    }
    void lastRunsKept()
    {
        QFETCH(int, earlier);
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < earlier; ++i) {
            names << EarlierName(i);
            QVERIFY(MakeFile(dir.filePath(names.last())));
        }
        QVERIFY(MakeFile(dir.filePath("notes.txt")));
        QVERIFY(QDir(dir.path()).mkdir("zorvel3-00000000-000000-0.log"));   // a folder, not a file

        TEventLogFile log(dir.path());
        log.Write("t", "Инфо", "row");
        const QStringList kept = LogFiles(dir.path());
        const int old = qMin(earlier, TEventLogFile::Kept - 1);
        QCOMPARE(kept.size(), old + 1);
        // The newest of the earlier runs stay, and this run's file.
        QCOMPARE(kept.mid(0, old), names.mid(earlier - old));
        QCOMPARE(kept.last(), QFileInfo(log.FileName()).fileName());
        QVERIFY(QFile::exists(dir.filePath("notes.txt")));
        QVERIFY(QFileInfo(dir.filePath("zorvel3-00000000-000000-0.log")).isDir());
    }

    // A folder that cannot be made costs the file, nothing else.
    void unwritableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(MakeFile(dir.filePath("plain")));
        TEventLogFile log(dir.filePath("plain/Zorvel3"));
        log.Write("t", "Инфо", "row");
        log.Write("t", "Инфо", "row");
        QCOMPARE(log.FileName(), QString());
    }
};

QTEST_GUILESS_MAIN(TestEventLogFile)
#include "tst_EventLogFile.moc"
