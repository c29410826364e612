// The flash programmer found in the installed layout (PREFIX/libexec/zorvel3 beside PREFIX/bin)
// and beside the program in a build tree, and the installed manual page, on real files; the log
// folder after XDG_STATE_HOME.
#include "Locations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Creates the missing parent folders, then a small non-empty file with exactly the given
// permissions. The steps are chained, so a failure in one gives false and the caller's QVERIFY
// stops the row.
bool MakeProgram(const QString& path, QFile::Permissions permissions)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0 && file.setPermissions(permissions);
}
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;
}

// Each path test builds a small tree under its own temporary root, passes that root's usr/bin as
// the program's folder and compares the full path returned, so nothing installed on the machine
// can affect the result. The log folder test works through the process environment instead and
// creates no files.
class TestLocations : public QObject {
    Q_OBJECT
private slots:
    void flashProgrammer_data()
    {
        QTest::addColumn<QStringList>("executables");   // under the scratch root
        QTest::addColumn<QStringList>("plain");         // files that are not programs
        QTest::addColumn<QString>("expected");
        const QString installed = "usr/libexec/zorvel3/bsl";
        const QString beside = "usr/bin/bsl";
        QTest::newRow("installed") << QStringList{installed} << QStringList{} << installed;
        QTest::newRow("build tree") << QStringList{beside} << QStringList{} << beside;
        QTest::newRow("both: the installed one") << QStringList{installed, beside} << QStringList{} << installed;
        // Even with nothing to find the result is a path, not an empty string, unlike the manual
        // page lookup below.
        QTest::newRow("neither: the installed path") << QStringList{} << QStringList{} << installed;
        // Existence is not enough: the installed file lacks the execute permission, so the one
        // beside the program is chosen.
        QTest::newRow("the installed one is no program") << QStringList{beside} << QStringList{installed} << beside;
    }
    void flashProgrammer()
    {
        QFETCH(QStringList, executables);
        QFETCH(QStringList, plain);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Rows that put nothing in usr/bin would otherwise pass a program folder that does not
        // exist.
        QVERIFY(QDir(root.path()).mkpath("usr/bin"));
        for (const QString& path : executables)
            QVERIFY(MakeProgram(root.filePath(path), kExecutable));
        for (const QString& path : plain)
            QVERIFY(MakeProgram(root.filePath(path), kPlain));
        QCOMPARE(Locations::FlashProgrammer(root.filePath("usr/bin")), root.filePath(expected));
    }

    void guide_data()
    {
        QTest::addColumn<QString>("page");   // under the scratch root; empty: none
        QTest::addColumn<bool>("found");
        QTest::newRow("installed") << "usr/share/man/man1/zorvel3.1.gz" << true;
        QTest::newRow("none") << "" << false;
        // The name shares the beginning "zorvel3", so a lookup by prefix would wrongly accept it.
        QTest::newRow("another program's page") << "usr/share/man/man1/zorvel3-tool.1.gz" << false;
    }
    void guide()
    {
        QFETCH(QString, page);
        QFETCH(bool, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("usr/bin"));
        // The page holds a script line rather than gzip data; the lookup is expected to succeed
        // all the same.
        if (!page.isEmpty())
            QVERIFY(MakeProgram(root.filePath(page), kPlain));
        QCOMPARE(Locations::Guide(root.filePath("usr/bin")), found ? root.filePath(page) : QString());
    }

    void logFolder_data()
    {
        QTest::addColumn<QByteArray>("state");   // XDG_STATE_HOME; empty: unset
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("unset") << QByteArray() << home + "/.local/state/Zorvel3";
        QTest::newRow("set") << QByteArray("/var/tmp/state") << "/var/tmp/state/Zorvel3";
        QTest::newRow("with a final slash") << QByteArray("/var/tmp/state/") << "/var/tmp/state/Zorvel3";
        // The XDG base directory rules require absolute paths, so a relative value counts as unset
        // and the folder under home is used.
        QTest::newRow("relative: ignored") << QByteArray("state") << home + "/.local/state/Zorvel3";
    }
    void logFolder()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, expected);
        // Every row sets or clears the variable first, so neither the caller's environment nor an
        // earlier row decides the outcome.
        if (state.isEmpty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", state);
        QCOMPARE(Locations::LogFolder(), expected);
        qunsetenv("XDG_STATE_HOME");
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "tst_Locations.moc"
