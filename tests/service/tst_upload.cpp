// UploadFile against the local service: the chunk loop, the replies "ERR1", "ERR2" and "END",
// the events and the caller's wait, the wire form of TChank, and the bound on restarts and repeats.
#include "ServiceContract.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "TestSupport.h"
#include "WireCall.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using ServSim::Request;

namespace {
const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);

// Upper-case hex, as the tests expect it on the wire. The comparisons are case-sensitive, so
// lower-case digits would fail them.
QString Md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}
}

// Runs UploadFile of a real TServiceWrapper against one simulated service shared by the tests. A
// test writes a file, may script replies or faults, and uploads. It then compares two records: the
// calls the service received, through Sent and Chunks, and the events the wrapper raised. init
// gives every test a new wrapper and clears the script and both records.
class TestUpload : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QTemporaryDir dir;
    // Declared after sim and dir and therefore destroyed before them, so the wrapper goes while
    // the service and the files still exist.
    std::unique_ptr<TServiceWrapper> service;
    QStringList events;

    QByteArray WriteFile(const QString& name, int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        // The product alone repeats every 256 bytes, and a chunk of 10240 bytes is 40 such blocks,
        // so full chunks would be identical. The term i >> 8 makes them differ, and a chunk stored
        // in the wrong place shows up.
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 131) ^ (i >> 8));
        QFile file(dir.filePath(name));
        // A size of 0 creates an empty file. The QFile closes when the function returns, so the
        // content is on disk before the upload reads it.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != size)
            qFatal("cannot write the test file");
        return data;
    }

    // The received calls of one operation, parsed, in the order the service recorded them.
    // Repeated calls appear as often as they were sent.
    QList<WireCall> Sent(const QString& operation) const
    {
        QList<WireCall> calls;
        for (const Request& r : sim.Requests())
            if (r.operation == operation)
                calls << ParseWireCall(r.body, ServiceNamespace());
        return calls;
    }

    // "start+size" of every chunk sent, in order.
    QStringList Chunks() const
    {
        QStringList chunks;
        for (const WireCall& c : Sent("UploadFileChank"))
            chunks << c.Param("start") + "+" + c.Param("size");
        return chunks;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        // A failure here makes Qt Test skip the tests of this class, since none can run without
        // the service.
        QVERIFY(!sim.Start().isEmpty());
    }

    void init()
    {
        // Replies and faults scripted by the previous test would otherwise apply to this one.
        sim.ClearScript();
        sim.model().Seed(kSerial);
        service = std::make_unique<TServiceWrapper>(sim.WsdlAddress().toString());
        QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        // Comes after ClientAuth on purpose: the sign-in is itself a request, and
        // missingFileCallsNothing expects a count of zero.
        sim.ClearRequests();
        events.clear();
        // A QCOMPARE that fails in here marks the test as failed but returns from the handler
        // alone; the upload goes on.
        service->OnUploadStart = [this](TServiceWrapper* sender, const QString& name, int count) {
            QCOMPARE(sender, service.get());
            events << QStringLiteral("start %1 %2").arg(name).arg(count);
        };
        // The reply is filled in last, so a percent sign in the service's text is not taken for a
        // placeholder. An empty reply leaves a trailing blank, which failures() relies on.
        service->OnChunkSent = [this](TServiceWrapper*, const QString& reply, int start, int size) {
            events << QStringLiteral("chunk %1+%2 %3").arg(start).arg(size).arg(reply);
        };
        service->OnChunksDone = [this](TServiceWrapper*) { events << "done"; };
        service->OnProcessed = [this](TServiceWrapper*, const QString& result) { events << "processed " + result; };
    }

    void emptyFile()
    {
        WriteFile("empty.flac", 0);
        const QString result = service->UploadFile(dir.filePath("empty.flac"), QString());
        QCOMPARE(Chunks(), QStringList());
        // The announced count is size / 10240 + 1, so an empty file announces 1 although no chunk
        // is sent. The file is still processed, with an empty comment.
        QCOMPARE(events, QStringList({"start empty.flac 1", "done", "processed " + result}));
        const QList<WireCall> process = Sent("ProcessFile");
        QCOMPARE(process.size(), 1);
        QCOMPARE(process.first().params, QStringList({"fileName=empty.flac", "Comment="}));
    }

    // One full chunk: the record's every field, its Base64 text and the file arriving intact.
    void oneFullChunk()
    {
        const QByteArray data = WriteFile("one.flac", 10240);
        const QString result = service->UploadFile(dir.filePath("one.flac"), "Комментарий");
        QVERIFY2(result.startsWith("OK"), qPrintable(result));
        QCOMPARE(events.size(), 4);
        // 10240 / 10240 + 1 = 2 is announced while one chunk goes out, so the count is no measure
        // of the chunk events to come.
        QCOMPARE(events.at(0), QString("start one.flac 2"));
        QVERIFY(events.at(1).startsWith("chunk 0+10240 "));
        QCOMPARE(events.mid(2), QStringList({"done", "processed " + result}));
        const QList<WireCall> chunks = Sent("UploadFileChank");
        QCOMPARE(chunks.size(), 1);
        const WireCall& c = chunks.first();
        QVERIFY(c.qualified);
        QCOMPARE(c.header, QStringList({"Serial=", "Login=owner", "Password=secret"}));
        QStringList names;
        // Cuts at the first equals sign, since Base64 padding at the end of a value may hold more
        // of them.
        for (const QString& p : c.params)
            names << p.section('=', 0, 0);
        QCOMPARE(names, QStringList({"fileName", "MD5", "fileMD5", "fileSize", "start", "size", "base64"}));
        QCOMPARE(c.Param("fileName"), QString("one.flac"));
        QCOMPARE(c.Param("MD5"), Md5Hex(data));
        // The file is a single chunk, so both digests are taken over the same bytes and must
        // agree.
        QCOMPARE(c.Param("fileMD5"), Md5Hex(data));
        QCOMPARE(c.Param("fileSize"), QString("10240"));
        const QString base64 = c.Param("base64");
        QCOMPARE(base64.size(), 14014);
        QCOMPARE(base64.count("\r\n"), 179);
        QCOMPARE(base64.section("\r\n", 0, 0).size(), 76);
        // 10240 bytes leave 37 after 179 full lines, and these take 13 groups of 4 characters, 52
        // in all.
        QCOMPARE(base64.section("\r\n", -1).size(), 52);
        QCOMPARE(QByteArray::fromBase64(base64.toLatin1()), data);

        const WireCall process = Sent("ProcessFile").first();
        QCOMPARE(process.header, c.header);
        const QString comment = "Комментарий";
        // The comment travels as Base64 over its UTF-16 code units, two bytes each: 11 letters
        // make 22 bytes.
        QCOMPARE(QByteArray::fromBase64(process.Param("Comment").toLatin1()),
                 QByteArray(reinterpret_cast<const char*>(comment.utf16()), comment.size() * 2));
        QCOMPARE(sim.model().ReceivedFiles().size(), 1);
        QCOMPARE(sim.model().ReceivedFiles().first().data, data);
        QCOMPARE(sim.model().ReceivedFiles().first().comment, comment);
    }

    void replies_data()
    {
        QTest::addColumn<int>("fileSize");
        // The number of the chunk call that gets the scripted reply, counted from 1 in order of
        // sending; 0 scripts nothing.
        QTest::addColumn<int>("chunk");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("chunks");
        // Whether the service ends up with the whole file and answers "OK".
        QTest::addColumn<bool>("intact");
        QTest::newRow("no special reply") << 25000 << 0 << QString()
                                          << QStringList({"0+10240", "10240+10240", "20480+4520"}) << true;
        // A short last chunk does not shrink the chunks sent after a restart or a repeat.
        QTest::newRow("ERR1 on the last chunk")
            << 25000 << 3 << "ERR1"
            << QStringList({"0+10240", "10240+10240", "20480+4520", "0+10240", "10240+10240", "20480+4520"}) << true;
        // The restart must go back to chunks of 10240 bytes. Keeping the size of the last read
        // would send the file again byte by byte.
        QTest::newRow("ERR1 on a 1-byte last chunk")
            << 10241 << 2 << "ERR1" << QStringList({"0+10240", "10240+1", "0+10240", "10240+1"}) << true;
        QTest::newRow("ERR2 repeats the chunk") << 25000 << 2 << "ERR2"
                                                << QStringList({"0+10240", "10240+10240", "10240+10240", "20480+4520"})
                                                << true;
        // END stops the sending after 10240 of 25000 bytes. The file is still handed to
        // ProcessFile, whose answer then does not start with "OK".
        QTest::newRow("END on the first chunk") << 25000 << 1 << "END" << QStringList({"0+10240"}) << false;
        // Only the exact text "END" ends the loop. Any other case or an added blank makes it an
        // ordinary reply, and the upload goes on.
        QTest::newRow("replies compare exactly") << 25000 << 1 << "end"
                                                 << QStringList({"0+10240", "10240+10240", "20480+4520"}) << true;
        QTest::newRow("a trailing blank is another text")
            << 25000 << 1 << "ERR1 " << QStringList({"0+10240", "10240+10240", "20480+4520"}) << true;
        // Two full chunks and no empty third one, although the start event announces 20480 / 10240
        // + 1 = 3.
        QTest::newRow("a file of 20480 bytes") << 20480 << 0 << QString() << QStringList({"0+10240", "10240+10240"})
                                               << true;
    }
    void replies()
    {
        QFETCH(int, fileSize);
        QFETCH(int, chunk);
        QFETCH(QString, reply);
        QFETCH(QStringList, chunks);
        QFETCH(bool, intact);
        const QByteArray data = WriteFile("m.flac", fileSize);
        if (chunk > 0)
            sim.ScriptChunkReply(chunk, reply);
        const QString result = service->UploadFile(dir.filePath("m.flac"), QString());
        QCOMPARE(Chunks(), chunks);
        QCOMPARE(events.first(), QStringLiteral("start m.flac %1").arg(fileSize / 10240 + 1));
        // One event per chunk sent, repeats included, plus start, done and processed. The plain
        // upload of 25000 bytes gives 3 + 3 = 6.
        QCOMPARE(events.size(), chunks.size() + 3);
        // The start event takes index 0, so chunk call n is event n but entry n - 1 of the
        // expected list.
        if (chunk > 0)
            QCOMPARE(events.at(chunk), QStringLiteral("chunk %1 %2").arg(chunks.at(chunk - 1), reply));
        QCOMPARE(events.last(), "processed " + result);
        QCOMPARE(result.startsWith("OK"), intact);
        // The emptiness check must come first, since last() may not be called on an empty list.
        QCOMPARE(!sim.model().ReceivedFiles().isEmpty() && sim.model().ReceivedFiles().last().data == data, intact);
        // Digest and size describe the whole file in every chunk, also in those sent again.
        for (const WireCall& c : Sent("UploadFileChank")) {
            QCOMPARE(c.Param("fileMD5"), Md5Hex(data));
            QCOMPARE(c.Param("fileSize"), QString::number(fileSize));
        }
    }

    void retriesAreBounded_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<bool>("succeeds");
        // Repeats and restarts share one limit of 16. The 17th such reply ends the upload with an
        // error.
        QTest::newRow("16 repeats and restarts") << 16 << true;
        QTest::newRow("17 repeats and restarts") << 17 << false;
    }
    void retriesAreBounded()
    {
        QFETCH(int, retries);
        QFETCH(bool, succeeds);
        // The file fits in one chunk, so ERR1 and ERR2 both lead to the same chunk being sent
        // again, and the number of calls equals the number of tries.
        WriteFile("b.flac", 5000);
        for (int n = 1; n <= retries; ++n)
            sim.ScriptChunkReply(n, n % 2 ? "ERR2" : "ERR1");
        try {
            const QString result = service->UploadFile(dir.filePath("b.flac"), QString());
            // Reaching this line means the upload went through, which is a failure in the row with
            // 17 replies.
            QVERIFY(succeeds);
            QVERIFY(result.startsWith("OK"));
        } catch (const EExceptionWebService& e) {
            QVERIFY(!succeeds);
            QCOMPARE(e.Message(), QString("Нарушена связь с веб-службой (процедура UploadFileChank). "));
            QVERIFY(!events.contains("done"));
            QCOMPARE(Sent("ProcessFile").size(), 0);
        }
        // Both rows end at 17 calls: 16 refused and one accepted, or 17 refused with no further
        // try.
        QCOMPARE(Chunks().size(), retries + (succeeds ? 1 : 0));
    }

    void missingFileCallsNothing()
    {
        try {
            service->UploadFile(dir.filePath("absent.flac"), QString());
            QFAIL("no failure");
        } catch (const EExceptionWebService& e) {
            // The message goes on with the reason why the file could not be opened, so the test
            // compares the part before it.
            QVERIFY2(e.Message().startsWith("Файл " + dir.filePath("absent.flac") + " не открывается: "),
                     qPrintable(e.Message()));
        }
        // The file is opened before the start event and before the first call, so a wrong path
        // leaves no trace at the service.
        QCOMPARE(events, QStringList());
        QCOMPARE(sim.Requests().size(), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("expected");
        // The chunk event is raised after the service has answered, so a call that fails leaves
        // the start event alone.
        QTest::newRow("chunk call") << "UploadFileChank" << QStringList({"start f.flac 1"});
        // The chunks are through and "done" is raised before ProcessFile is called, so its failure
        // costs just the "processed" event.
        QTest::newRow("processing") << "ProcessFile" << QStringList({"start f.flac 1", "chunk 0+3000 ", "done"});
    }
    void failures()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, expected);
        WriteFile("f.flac", 3000);
        sim.ScriptFault(operation);
        try {
            service->UploadFile(dir.filePath("f.flac"), QString());
            QFAIL("no failure");
        } catch (const EExceptionWebService& e) {
            QCOMPARE(e.Message(), "Нарушена связь с веб-службой (процедура " + operation + "). ");
        }
        // The chunk's reply text is whatever the service said; only the order matters here.
        for (QString& e : events)
            if (e.startsWith("chunk"))
                e = e.section(' ', 0, 1) + " ";
        QCOMPARE(events, expected);
    }

    void failingHandlerEndsTheUpload()
    {
        WriteFile("h.flac", 30000);
        // Replaces the recording handler for this test; init creates a new wrapper for the next
        // one.
        service->OnChunkSent = [](TServiceWrapper*, const QString&, int, int) { throw EException("handler"); };
        QVERIFY_THROWS_EXCEPTION(EExceptionWebService, service->UploadFile(dir.filePath("h.flac"), QString()));
        // 30000 bytes would take three chunks. The handler throws after the first, and its
        // exception reaches the caller as EExceptionWebService, with no further chunk and no
        // ProcessFile.
        QCOMPARE(Chunks().size(), 1);
        QCOMPARE(Sent("ProcessFile").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
