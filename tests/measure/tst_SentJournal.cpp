// The journal of what the service accepted, on a real file: entries put on the disk one line
// each, a damaged journal read as far as it is sound with a row for each damaged line, and the
// entries of one device removed with the damaged lines while every other entry stays, also one
// another run appends meanwhile.
#include "Exception.h"
#include "SentJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {
TSentJournal::TEntry Entry(const QString& serial, quint32 address, const QString& start, const QByteArray& md5)
{
    return {serial, address, start, QByteArray::fromHex(md5)};
}

const TSentJournal::TEntry kA = Entry("Z3120417", 0x1000000, "2024-03-11T07:42:10", "5fa3e0bd4cdb8c8ec8547df8a1d6dd86");
// Started in the hour that daylight saving skips in New York: the device's clock knows none.
const TSentJournal::TEntry kB = Entry("Z3120417", 0x116f200, "2024-03-10T02:30:00", "00112233445566778899aabbccddeeff");
const TSentJournal::TEntry kC = Entry("Z9999999", 0x1000000, "2024-03-11T07:42:10", "ffeeddccbbaa99887766554433221100");
const QByteArray kLineA = "Z3120417\t01000000\t2024-03-11T07:42:10\t5fa3e0bd4cdb8c8ec8547df8a1d6dd86\n";
const QByteArray kLineB = "Z3120417\t0116f200\t2024-03-10T02:30:00\t00112233445566778899aabbccddeeff\n";
const QByteArray kLineC = "Z9999999\t01000000\t2024-03-11T07:42:10\tffeeddccbbaa99887766554433221100\n";

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}
}

class TestSentJournal : public QObject {
    Q_OBJECT
private slots:
    void damagedJournal_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("damaged");     // line numbers, from 1
        QTest::addColumn<bool>("holdsA");
        QTest::addColumn<bool>("holdsC");
        // The file after the first device's entries went: the damaged lines with them, so that
        // their warnings do not come back on every read.
        QTest::addColumn<QByteArray>("forgotten");
        QTest::newRow("sound") << kLineA + kLineC << QList<int>{} << true << true << kLineC;
        QTest::newRow("last line cut short") << kLineA + kLineC + "Z3120417\t0116" << QList<int>{3} << true << true << kLineC;
        QTest::newRow("garbage between entries") << kLineA + "\x01\xff garbage\n" + kLineC << QList<int>{2} << true << true
                                                 << kLineC;
        QTest::newRow("an empty line") << kLineA + "\n" + kLineC << QList<int>{2} << true << true << kLineC;
        QTest::newRow("digest not hex") << kLineA + "Z9999999\t01000000\t2024-03-11T07:42:10\tzzeeddccbbaa99887766554433221100\n"
                                        << QList<int>{2} << true << false << QByteArray("(missing)");
        QTest::newRow("no date") << "Z3120417\t01000000\t2024-13-11T07:42:10\t5fa3e0bd4cdb8c8ec8547df8a1d6dd86\n" + kLineC
                                 << QList<int>{1} << false << true << kLineC;
        QTest::newRow("a field missing") << "Z3120417\t01000000\t5fa3e0bd4cdb8c8ec8547df8a1d6dd86\n" + kLineC
                                         << QList<int>{1} << false << true << kLineC;
    }
    void damagedJournal()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, damaged);
        QFETCH(bool, holdsA);
        QFETCH(bool, holdsC);
        QFETCH(QByteArray, forgotten);
        QTemporaryDir folder;
        TSentJournal journal(folder.path() + "/");
        {
            QFile file(journal.Path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QStringList rows;
        journal.OnLog = [&rows](const QString& text, int kind) { rows << QString::number(kind) + " " + text; };
        QCOMPARE(journal.Contains(kA), holdsA);
        QCOMPARE(journal.Contains(kC), holdsC);
        QStringList expected;
        for (int line : damaged)
            expected << QString("1 Журнал отправленных измерений %1: строка %2 повреждена, она не учитывается.")
                            .arg(journal.Path())
                            .arg(line);
        QCOMPARE(rows, expected);

        // A new entry goes on a line of its own, also after a line cut short.
        journal.Add(kB);
        QVERIFY(journal.Contains(kB));
        const QByteArray added = content + (content.endsWith('\n') ? "" : "\n") + kLineB;
        QCOMPARE(Read(journal.Path()), added);
        TSentJournal reread(folder.path() + "/");
        QVERIFY(reread.Contains(kB));
        QCOMPARE(reread.Contains(kA), holdsA);

        reread.Forget("Z3120417");
        QCOMPARE(Read(journal.Path()), forgotten);
        QStringList after;
        reread.OnLog = [&after](const QString& text, int) { after << text; };
        QVERIFY(!reread.Contains(kA) && !reread.Contains(kB));
        QCOMPARE(reread.Contains(kC), holdsC);
        QCOMPARE(after, QStringList());
    }

    // A device's entries forgotten again and again while another run appends its own: every
    // appended line stays, each whole on a line of its own.
    void forgetWhileAnotherRunAppends()
    {
        QTemporaryDir folder;
        const QString path = folder.path() + "/";
        const int appends = 300;
        std::atomic<bool> appending{true};
        std::thread other([&] {
            TSentJournal journal(path);
            for (int i = 0; i < appends; ++i)
                journal.Add(Entry("Z9999999", quint32(i), "2024-03-11T07:42:10", "ffeeddccbbaa99887766554433221100"));
            appending = false;
        });
        TSentJournal own(path);
        int forgets = 0;
        while (appending || forgets == 0) {
            own.Add(kA);
            own.Forget("Z3120417");
            ++forgets;
        }
        other.join();
        QList<QByteArray> lines = Read(own.Path()).split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), appends);
        TSentJournal reread(path);
        QStringList rows;
        reread.OnLog = [&rows](const QString& text, int) { rows << text; };
        for (int i = 0; i < appends; ++i)
            QVERIFY2(reread.Contains(Entry("Z9999999", quint32(i), "2024-03-11T07:42:10", "ffeeddccbbaa99887766554433221100")),
                     qPrintable(QString::number(i)));
        QCOMPARE(rows, QStringList());
    }

    // The journal and its lock are the user's alone, whatever the umask; a journal an earlier
    // version left open to others is closed to them by the next entry.
    void readableByTheUserAlone()
    {
        QTemporaryDir folder;
        TSentJournal journal(folder.path() + "/");
        const mode_t before = ::umask(022);
        journal.Add(kA);
        QFile::setPermissions(journal.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        journal.Add(kB);
        ::umask(before);
        for (const QString& name : {TSentJournal::FileName(), TSentJournal::LockName()}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(name)).constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0600);
        }
    }

    // Forgetting the last entries removes the file; a device with no entries changes nothing.
    void forgetEverything()
    {
        QTemporaryDir folder;
        TSentJournal journal(folder.path() + "/");
        journal.Forget("Z3120417");   // no journal yet
        QVERIFY(!QFile::exists(journal.Path()));
        journal.Add(kA);
        journal.Add(kB);
        QCOMPARE(Read(journal.Path()), kLineA + kLineB);
        journal.Forget("Z9999999");
        QCOMPARE(Read(journal.Path()), kLineA + kLineB);
        journal.Forget("Z3120417");
        QVERIFY(!QFile::exists(journal.Path()));
        QVERIFY(!journal.Contains(kA));
    }

    // A journal that cannot be read holds nothing, with an error row; one that cannot be written
    // says so, and nothing in it is lost.
    void unusableJournal()
    {
        QTemporaryDir folder;
        TSentJournal journal(folder.path() + "/");
        QVERIFY(QDir(folder.path()).mkdir(TSentJournal::FileName()));
        QStringList rows;
        journal.OnLog = [&rows](const QString& text, int kind) { rows << QString::number(kind) + " " + text; };
        QVERIFY(!journal.Contains(kA));
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].startsWith("2 Журнал отправленных измерений " + journal.Path() + " не читается: "), qPrintable(rows[0]));
        QVERIFY_THROWS_EXCEPTION(EException, journal.Add(kA));
        QVERIFY_THROWS_EXCEPTION(EException, journal.Forget("Z3120417"));
        QVERIFY(QFileInfo(journal.Path()).isDir());

        TSentJournal missingFolder(folder.path() + "/missing/");
        try {
            missingFolder.Add(kA);
            QFAIL("no error");
        } catch (const EException& e) {
            QVERIFY2(e.Message().startsWith("Не удалось записать журнал отправленных измерений " + missingFolder.Path() + ": "),
                     qPrintable(e.Message()));
        }
    }
};

QTEST_MAIN(TestSentJournal)
#include "tst_SentJournal.moc"
