// Every picture the program names is compiled in, at its size, whatever the case of the name.
#include "Resources.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

// Looks up the compiled-in pictures, icons and font by name and checks what comes back. The
// picture rows carry a name and an expected size in which a zero leaves that dimension open, and
// the same size tells the test whether a row is a caption or a step picture, which have further
// limits. Names are asked for in several spellings, since the lookup must ignore case, and an
// unknown name must give a null object.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");   // an empty dimension is not fixed
        QTest::newRow("background") << "bgr" << QSize(800, 600);
        QTest::newRow("about") << "about" << QSize(454, 314);
        for (const char* name : {"info", "warning", "error"})
            QTest::newRow(name) << name << QSize(64, 64);
        // Captions share a height of 36 and differ in width, so the width is left at 0 and just
        // its upper limit is checked later.
        for (const char* name : {"welcomeCaption", "devLinkCaption", "webLinkCaption", "newsCaption",
                                 "authOwnerCaption", "syncListCaption", "prepMeaCaption", "meaLoadCaption",
                                 "uploadMeaCaption", "setTimeCaption", "updateSoftCaption", "feedbackCaption",
                                 "goodbyeCaption", "updateCaption", "meaCommentCaption", "meaReportCaption"})
            QTest::newRow(name) << name << QSize(0, 36);
        // Step pictures share a width of 136; their height is left at 0 and held between 130 and
        // 212 later.
        for (const char* name : {"comp", "devLink", "webLink", "locker", "list", "monitor", "upload", "time",
                                 "updatesoft", "feedback"})
            QTest::newRow(name) << name << QSize(136, 0);
    }
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // For "devLink" the lookups are "devLink", "DEVLINK" and "devlink", and the three must
        // meet the same size.
        for (const QString& spelling : {name, name.toUpper(), name.toLower()}) {
            const QImage picture = Resources::Picture(spelling);
            QVERIFY2(!picture.isNull(), qPrintable(spelling));
            // QSize(0, 36) skips this check and compares the height alone; QSize(136, 0) does the
            // reverse.
            if (size.width())
                QCOMPARE(picture.width(), size.width());
            if (size.height())
                QCOMPARE(picture.height(), size.height());
        }
        // Captions fit beside the links; step pictures fit the left column above the log.
        const QImage picture = Resources::Picture(name);
        // The expected size doubles as the mark of the group: a new caption row needs exactly 0 x
        // 36 to come under this limit.
        if (size == QSize(0, 36))
            QVERIFY(picture.width() <= 490);
        if (size == QSize(136, 0))
            QVERIFY(picture.height() >= 130 && picture.height() <= 212);
    }

    void unknownNamesGiveNothing()
    {
        QVERIFY(Resources::Picture("noSuchPicture").isNull());
        QVERIFY(Resources::Icon("NOSUCHICON").isNull());
    }

    void icons()
    {
        for (const char* name : {"INFOICON", "ERRORICON", "STOPICON", "CANCELICON", "OKICON", "REMOVEICON",
                                 "ADDICON", "HEARTICON", "PROCICON", "TRANSICON", "WAWICON", "USERCARDICON"}) {
            // The list spells the names in capitals and the lookup gets them in small letters, so
            // a lookup that minds case finds nothing.
            const QIcon icon = Resources::Icon(QString(name).toLower());
            QVERIFY2(!icon.isNull(), name);
            QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        }
    }

    void bundledFontHasCyrillic()
    {
        const QString family = Resources::FontFamily();
        QCOMPARE(family, QString("DejaVu Sans"));
        // The font database is asked about the family by name, so the font must be registered with
        // the application and not merely named.
        QVERIFY(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic));
    }
};

// Icons and the font database need a GUI application object, which this macro makes before the
// tests run.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
