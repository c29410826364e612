// zorvel3-tool sync's command line, as a user mistypes it: every mistake ends with exit code 2
// before anything is searched or called, names what is wrong with the usage line beside it, and
// never repeats the password.
#include <QProcess>
#include <QtTest>

class TestSyncOptions : public QObject {
    Q_OBJECT
private slots:
    void mistakes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QStringList owner = {"--login", "PETROVA", "--password", "s3cr3t-word"};
        QTest::newRow("no login") << QStringList{"--password", "s3cr3t-word"} << "нужны --login и --password";
        QTest::newRow("no password") << QStringList{"--login", "PETROVA"} << "нужны --login и --password";
        QTest::newRow("unknown option") << owner + QStringList{"--fast"} << "лишнее: --fast";
        QTest::newRow("stray argument") << owner + QStringList{"now"} << "лишнее: now";
        QTest::newRow("option without its value") << owner + QStringList{"--comment"} << "после --comment нужно значение";
        QTest::newRow("time server port out of range") << owner + QStringList{"--time-server", "127.0.0.1:70000"}
                                                       << "после --time-server нужен УЗЕЛ или УЗЕЛ:ПОРТ";
    }

    void mistakes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess tool;
        tool.start(QStringLiteral(ZORVEL3_TOOL), QStringList{"sync"} + args);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 2);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), QString());
        QVERIFY2(!err.contains("s3cr3t-word"), qPrintable(err));
    }
};

QTEST_MAIN(TestSyncOptions)
#include "tst_SyncOptions.moc"
