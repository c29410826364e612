// Steps 9 (list), 24 (report), 23 (comments) and 11 (upload) in the real main window against the
// registrator emulator and the local service over HTTP, and the whole road of one device
// through 9, 10, 24, 23 and 11.
#include "FlacProbe.h"
#include "MeasureFixture.h"
#include "TestSupport.h"

#include "Dispatch.h"
#include "GroupListView.h"
#include "LogView.h"
#include "ServiceSim.h"
#include "SentJournal.h"
#include "ServiceWrap.h"
#include "SignalSketch.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeaCommentFrame.h"
#include "uMeaListFrame.h"
#include "uMeaReport.h"
#include "uMeasureFrame.h"
#include "uMeasure.h"
#include "uUploadFrame.h"
#include "uUser.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

using namespace Fixture;

namespace {
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));
const QString kAnna = "Карта \"Анна Петрова\"";
const QString kSergey = "Карта \"Сергей Волков\"";
const QString kNoCard = "Карта не найдена";

QList<RegSim::NewMeasurement> Three()
{
    return {Measurement("10452", kStart, 375), Measurement("10453", kStart.addDays(1), 380),
            Measurement("10452", kStart.addDays(2), 362)};
}

QString Text(const QDateTime& start) { return MeasureDateTimeText(start); }
}

class TestMeasureSteps : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim m_service;
    QStringList m_errorBoxes;

    void LogIn(TWizard& wizard)
    {
        wizard.Main->TheService = std::make_unique<TServiceWrapper>(m_service.WsdlAddress().toString());
        QVERIFY(wizard.Main->TheService->ClientAuth("Z3120417", "owner", "secret") > 0);
    }
    // From the list step to the upload step, with no comments; the step shown afterwards is
    // arrival, where the upload's failure leads or the upload step itself.
    void ToUpload(TWizard& wizard, TStep arrival = TStep::Upload)
    {
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        for (TStep step : {TStep::ReadOut, TStep::Report, TStep::Comment}) {
            QCOMPARE(wizard.Main->NextStep, step);
            wizard.Next();
            QCOMPARE(wizard.Current(), step);
        }
        qobject_cast<TMeaCommentFrame*>(wizard.Main->CurrentFrame)->cbComment->setChecked(true);
        wizard.Next();
        QCOMPARE(wizard.Current(), arrival);
    }
    static QList<ServSim::ReceivedFile> FilesNamed(const QList<ServSim::ReceivedFile>& files, const QString& name)
    {
        QList<ServSim::ReceivedFile> named;
        for (const ServSim::ReceivedFile& f : files)
            if (f.fileName == name)
                named << f;
        return named;
    }
    static quint16 DeviceState(TSimPort& port, int index)
    {
        return port.Sim->WithDevice([&](RegSim::Registrator& d) { return d.Measurements()[index].state; });
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!m_service.Start().isEmpty());
        SetErrorBoxHandler([this](const QString& text) { m_errorBoxes << text; });
    }
    void init()
    {
        m_errorBoxes.clear();
        m_service.ClearScript();
        m_service.ClearRequests();
        m_service.model().Seed("Z3120417");
    }
    void cleanup()
    {
        QCOMPARE(m_errorBoxes, QStringList());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Groups in card-list order, the same in the list and the report: a card marked removed
    // keeps its group and its owner's measurements.
    void listAndReportGroups()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, {Measurement("10453", kStart, 375), Measurement("10452", kStart.addDays(1), 375),
                       Measurement("777", kStart.addDays(2), 375), Measurement("10453", kStart.addDays(3), 0)});
        });
        TWizard wizard(port);
        wizard.Main->TheDevice->Cards()->Items(1)->Removed = true;
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        auto* list = qobject_cast<TMeaListFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(wizard.Main->NextStep, TStep::ReadOut);
        QCOMPARE(list->lbMainMessage->text(), QString("Производится оценка измерений, накопленных на приборе. В таблице "
                                                      "приведены все зарегистрированные измерения."));
        QVERIFY(wizard.LogTexts().contains("Чтение списка измерений...."));
        TGroupListView* rows = list->grpList;
        QCOMPARE(rows->GroupHeaders(), QStringList({kAnna, kSergey, kNoCard}));
        QCOMPARE(rows->RowCount(), 4);
        const QStringList headers = {kSergey, kAnna, kNoCard, kSergey};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows->HeaderOf(i), headers[i]);
            QCOMPARE(rows->Row(i)->text(0), Text(kStart.addDays(i)));
            QCOMPARE(rows->Row(i)->text(1), QString(i == 3 ? "0 сек." : "375 сек."));
            QCOMPARE(rows->Row(i)->text(2), QString("принят к обработке"));
            QCOMPARE(rows->Row(i)->icon(0).cacheKey(), wizard.Main->Icon(7).cacheKey());
            QCOMPARE(rows->Row(i)->icon(2).cacheKey(), wizard.Main->Icon(8).cacheKey());
        }
        TMeaList* measurements = wizard.Main->TheDevice->Measurements();
        QCOMPARE(measurements->Items(2)->CardName, QString());
        QCOMPARE(measurements->Items(3)->State(), quint16(msBadDuration));   // in memory only
        QCOMPARE(DeviceState(port, 3), quint16(0));
        QVERIFY(measurements->Complete());
        TestSupport::SaveScreenshot(wizard.Main.get(), "step09-measurement-list");

        QVERIFY(GoAndWait(*wizard.Main, TStep::Report));
        auto* report = qobject_cast<TMeaReportFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(report->grpList->GroupHeaders(), QStringList({kAnna, kSergey, kNoCard}));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(report->grpList->HeaderOf(i), headers[i]);
    }

    // The read-out's bar spans every block of every measurement, a measurement kept as it is
    // counts as done, and the bar never runs back; the time left stands beneath it.
    void downloadBarSpansTheWholeReadOut()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        wizard.Next();
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        // Again with the middle one kept: its file is stored and intact.
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            for (int i : {0, 2})
                d.Measurements()[i].state = msNew;
        });
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        auto* frame = qobject_cast<TMeasureFrame*>(wizard.Main->Frame(TStep::ReadOut));
        QList<int> values;
        int maximum = 0;
        connect(frame->pBar, &QProgressBar::valueChanged, this, [&](int value) {
            values << value;
            maximum = qMax(maximum, frame->pBar->maximum());
        });
        wizard.Next();
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        QCOMPARE(frame->lbMainMessage->text(), QString("Передача измерений из прибора в компьютер завершена успешно."));
        QVERIFY(values.size() > 2);
        values.removeLast();   // the bar is emptied when the step ends
        QCOMPARE(values.last(), maximum);
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values[i] >= values[i - 1], qPrintable(QString("%1 after %2").arg(values[i]).arg(values[i - 1])));
        QVERIFY(frame->lbTimeLeft->text().isEmpty());
    }

    // The report draws each measurement's two channels from the samples the read-out read: a
    // flat channel 1 shows as a flat line, clipping at the ends of the range.
    void reportShowsTheSignal()
    {
        TSimPort port({}, false);
        const QList<TSignal> kinds = {TSignal::Good, TSignal::FlatChannel1, TSignal::BothClipped};
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            QList<RegSim::NewMeasurement> list;
            for (int i = 0; i < kinds.size(); ++i)
                list << Measurement("10452", kStart.addDays(i), 375, kinds[i]);
            LayOut(d, list);
        });
        TWizard wizard(port);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        wizard.Next();
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        TMeaList* list = wizard.Main->TheDevice->Measurements();
        QCOMPARE(list->Count(), 3);
        QList<int> widestChannel1;   // per measurement, the widest span of a column of channel 1
        for (int i = 0; i < 3; ++i) {
            const QByteArray sketch = list->Items(i)->Sketch;
            QCOMPARE(sketch.size(), SignalSketch::Columns * 4);
            int widest = 0;
            bool topOf1 = false, footOf2 = false;
            for (int column = 0; column < SignalSketch::Columns; ++column) {
                const auto at = [&](int k) { return int(quint8(sketch[column * 4 + k])); };
                widest = qMax(widest, at(1) - at(0));
                topOf1 = topOf1 || at(1) == 255;
                footOf2 = footOf2 || at(2) == 0;
            }
            widestChannel1 << widest;
            QCOMPARE(topOf1 && footOf2, kinds[i] == TSignal::BothClipped);
        }
        QVERIFY2(widestChannel1[1] <= 60 / 16 + 1 && widestChannel1[0] > 20, qPrintable(QString::number(widestChannel1[0])));

        wizard.Next();
        auto* report = qobject_cast<TMeaReportFrame*>(wizard.Main->CurrentFrame);
        QVERIFY(report);
        QCOMPARE(report->grpList->headerItem()->text(TMeaReportFrame::colSignal), QString("Сигнал"));
        for (int i = 0; i < 3; ++i) {
            const QPixmap picture = report->grpList->Row(i)->icon(TMeaReportFrame::colSignal).pixmap(report->grpList->iconSize());
            QVERIFY(!picture.isNull());
            QCOMPARE(picture.deviceIndependentSize().toSize(), report->grpList->iconSize());
        }
        TestSupport::SaveScreenshot(wizard.Main.get(), "step24-report-signal");
    }

    // No measurement: a warning, no list, and the card write step next, which clears the memory
    // and deletes the files kept from earlier runs (as after an erase whose answer was lost when
    // the cable was pulled); a later visit that finds one shows the list again.
    void noMeasurements()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {}); });
        TWizard wizard(port);
        QVERIFY(QDir().mkpath(wizard.Files()));
        QFile kept(wizard.Files() + "Анна Петрова_" + FileStem(kStart) + ".flac");
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("fLaC");
        kept.close();
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        auto* list = qobject_cast<TMeaListFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(list->lbMainMessage->text(), QString("В памяти регистратора не обнаружено ни одного измерения."));
        QCOMPARE(list->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        QVERIFY(list->imgWarn->isVisible());
        QVERIFY(!list->grpList->isVisible());
        QVERIFY(!list->pBar->isVisible());
        QCOMPARE(wizard.Main->NextStep, TStep::CardWrite);

        port.Sim->ClearExchanges();
        list->PressNext();
        QVERIFY(WaitForWork(*wizard.Main));
        QCOMPARE(wizard.Current(), TStep::Clock);
        const QStringList log = wizard.LogTexts();
        QVERIFY2(log.contains("Память прибора очищена."), qPrintable(log.join('\n')));
        QCOMPARE(log.filter("Память прибора не очищена").size(), 0);
        QVERIFY(!kept.exists());
        QCOMPARE(port.Wire().filter(QRegularExpression("^86 ")).size(), 1);

        port.Sim->WithDevice([&](RegSim::Registrator& d) { d.AddMeasurement(Measurement("10452", kStart, 375)); });
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QVERIFY(list->grpList->isVisible());
        QCOMPARE(list->grpList->RowCount(), 1);
        QCOMPARE(wizard.Main->NextStep, TStep::ReadOut);
    }

    // A damaged header does not stop the run: what was read before it (and after it, while the
    // chain can be followed) goes on through the pipeline, the damaged one is shown as bad and
    // logged, and the device memory may not be erased afterwards.
    void damagedHeader_data()
    {
        QTest::addColumn<int>("offset");    // header field overwritten in the second header
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("fault");
        QByteArray beyond(4, '\0');
        qToLittleEndian<quint32>(0x5000000, beyond.data());
        QByteArray backwards(4, '\0');
        qToLittleEndian<quint32>(0x1000000, backwards.data());
        QByteArray huge(4, '\0');
        qToLittleEndian<quint32>(0x200000, huge.data());
        QTest::newRow("clock bytes no date") << 16 << QByteArray("\x00\x00\x25\x02\x32\x93\x24", 7) << 3
                                             << "время начала не является датой";
        QTest::newRow("next link beyond the memory") << 48 << beyond << 2
                                                     << "ссылка на следующее измерение выходит за пределы памяти";
        QTest::newRow("next link backwards") << 48 << backwards << 2 << "ссылка на следующее измерение указывает назад";
        QTest::newRow("blocks beyond the memory") << 32 << huge << 2 << "число блоков выходит за пределы памяти";
    }
    void damagedHeader()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(int, listed);
        QFETCH(QString, fault);
        TSimPort port({}, false);
        quint32 damaged = 0;
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, Three());
            damaged = d.Measurements()[1].address;
            d.Write(damaged + quint32(offset), bytes);
        });
        TWizard wizard(port);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QCOMPARE(wizard.Main->NextStep, TStep::ReadOut);
        auto* list = qobject_cast<TMeaListFrame*>(wizard.Main->CurrentFrame);
        TMeaList* measurements = wizard.Main->TheDevice->Measurements();
        QCOMPARE(measurements->Count(), listed);
        QVERIFY(!measurements->Complete());
        QVERIFY(wizard.LogTexts().contains(
            QString("Поврежден заголовок измерения 2 из 3 (адрес 0x%1): %2").arg(damaged, 0, 16).arg(fault)));
        QCOMPARE(list->grpList->Row(1)->text(2), QString("неизвестное состояние измерения"));
        QCOMPARE(list->grpList->Row(1)->icon(2).cacheKey(), wizard.Main->Icon(3).cacheKey());
        QVERIFY(list->lbExtMessage->isVisible());

        wizard.Next();   // download
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        QCOMPARE(wizard.Main->NextStep, TStep::Report);
        for (int i : {0, listed - 1})
            if (i != 1)
                QCOMPARE(DeviceState(port, i), quint16(msLoaded));
        wizard.Next();   // report
        QCOMPARE(wizard.Main->NextStep, TStep::Comment);
        QCOMPARE(measurements->Count(), listed - 1);
        QVERIFY(!measurements->MayClearMemory());
        if (offset != 16)
            TestSupport::SaveScreenshot(wizard.Main.get(), "step24-report-damaged-header");
    }

    // Every state's verdict and icon; the report keeps the open ones only.
    void reportVerdicts()
    {
        TSimPort port({}, false);
        const QList<quint16> states = {0, 1, 2, 12, 13, 5, 15, 2};
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            QList<RegSim::NewMeasurement> list;
            for (int i = 0; i < states.size(); ++i)
                list << Measurement("10452", kStart.addDays(i), i == 7 ? 0 : 375, TSignal::Good, states[i]);
            LayOut(d, list);
        });
        TWizard wizard(port);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QVERIFY(GoAndWait(*wizard.Main, TStep::Report));   // the report over the states as listed
        auto* report = qobject_cast<TMeaReportFrame*>(wizard.Main->CurrentFrame);
        const QStringList verdicts = {"измерение в обработке", "корректное измерение", "отправлено на сервер ранее",
                                      "плохое измерение - нет сигнала", "плохое измерение - зашумленный сигнал",
                                      "неизвестное состояние измерения", "неизвестное состояние измерения",
                                      "плохая длительность"};
        const QList<int> icons = {4, 4, 9, 3, 3, 4, 3, 3};
        for (int i = 0; i < states.size(); ++i) {
            QCOMPARE(report->grpList->Row(i)->text(2), verdicts[i]);
            QCOMPARE(report->grpList->Row(i)->icon(2).cacheKey(), wizard.Main->Icon(icons[i]).cacheKey());
        }
        QCOMPARE(report->lbMainMessage->text(), QString("Оценка измерений проведена. В таблице приведены результаты оценки."));
        QVERIFY(wizard.LogTexts().contains("Отчет о загрузке измерений...."));
        TMeaList* left = wizard.Main->TheDevice->Measurements();
        QCOMPARE(left->Count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(left->Items(i)->State(), QList<quint16>({0, 1, 5})[i]);
        QCOMPARE(wizard.Main->NextStep, TStep::Comment);
        TestSupport::SaveScreenshot(wizard.Main.get(), "step24-report");

        // Nothing open: the comment and upload steps are passed over.
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, {Measurement("10452", kStart, 375, TSignal::Good, 2), Measurement("10452", kStart, 0)});
        });
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QVERIFY(GoAndWait(*wizard.Main, TStep::Report));
        QCOMPARE(report->grpList->RowCount(), 2);
        QCOMPARE(wizard.Main->TheDevice->Measurements()->Count(), 0);
        QCOMPARE(wizard.Main->NextStep, TStep::CardWrite);
    }

    // A taller window gives half its extra height to the list and the report, whose rows then
    // show more; their cells tell a cut text whole in a tip, and the keyboard scrolls them.
    void listAndReportTakeTheRoom()
    {
        TSimPort port({}, false);
        const int count = 12;
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            QList<RegSim::NewMeasurement> list;
            for (int i = 0; i < count; ++i)
                list << Measurement("10452", kStart.addDays(i), 375, TSignal::Good, i % 2 ? 13 : 1);
            LayOut(d, list);
        });
        TWizard wizard(port);
        TfrmMain& main = *wizard.Main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(GoAndWait(main, TStep::MeasurementList));
        auto* listFrame = qobject_cast<TMeaListFrame*>(main.CurrentFrame);
        QVERIFY(GoAndWait(main, TStep::Report));
        auto* report = qobject_cast<TMeaReportFrame*>(main.CurrentFrame);
        QVERIFY(listFrame && report);
        TGroupListView* rows = report->grpList;
        const auto lastRowShown = [rows] { return rows->viewport()->rect().contains(rows->visualItemRect(rows->Row(count - 1))); };
        QVERIFY(!lastRowShown());

        // The report takes the keyboard's focus with Tab; the page keys scroll it.
        report->btnNext->setFocus();
        for (int i = 0; i < 6 && !rows->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(rows->hasFocus());
        const int scrolled = rows->verticalScrollBar()->value();
        QTest::keyClick(rows, Qt::Key_PageDown);
        QTest::keyClick(rows, Qt::Key_PageDown);
        QVERIFY(rows->verticalScrollBar()->value() > scrolled);
        QTest::keyClick(rows, Qt::Key_Home);
        QCOMPARE(rows->verticalScrollBar()->value(), 0);

        // The verdict's column is narrower than its longest text.
        const QString noisy = "плохое измерение - зашумленный сигнал";
        rows->setColumnWidth(TMeaReportFrame::colVerdict, 120);
        const QModelIndex cell = rows->model()->index(1, TMeaReportFrame::colVerdict, rows->model()->index(0, 0));
        QCOMPARE(cell.data().toString(), noisy);
        QCOMPARE(TestSupport::TipAt(rows, cell), noisy);

        const int listHeight = listFrame->grpList->height(), reportHeight = rows->height();
        const int logHeight = main.log->height();
        main.resize(1920, 1080);
        QTRY_COMPARE_WITH_TIMEOUT(main.size(), QSize(1920, 1080), TestSupport::BailOutMs);
        const int extra = 1080 - 595;
        QCOMPARE(rows->height(), reportHeight + extra / 2);
        QCOMPARE(main.log->height(), logHeight + extra - extra / 2);
        QVERIFY(lastRowShown());
        QVERIFY(rows->geometry().bottom() < report->btnNext->y());
        TestSupport::SaveScreenshot(&main, "step24-report-1920x1080");
        QVERIFY(GoAndWait(main, TStep::MeasurementList));
        QCOMPARE(listFrame->grpList->height(), listHeight + extra / 2);
        // The progress bar keeps to the row of the buttons, under the list.
        QCOMPARE(listFrame->pBar->y() - listFrame->btnNext->y(), 253 - 251);
        QVERIFY(listFrame->grpList->geometry().bottom() < listFrame->btnNext->y());
        TestSupport::SaveScreenshot(&main, "step09-measurement-list-1920x1080");
    }

    void comments()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QVERIFY(GoAndWait(*wizard.Main, TStep::Comment));
        auto* frame = qobject_cast<TMeaCommentFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(frame->lbMainMessage->text(), QString("В комментарии опишите свое самочувствие до измерения. Эта информация "
                                                       "требуется для более точной интерпретации результатов."));
        const QStringList prompts = {
            "1 из 3, комментарий к измерению \"Анна Петрова\" от " + Text(kStart),
            "2 из 3, комментарий к измерению \"Сергей Волков\" от " + Text(kStart.addDays(1)),
            "3 из 3, комментарий к измерению \"Анна Петрова\" от " + Text(kStart.addDays(2))};
        const QStringList typed = {"Голова болела.\nСпал плохо.", "", "Бодрость"};
        TestSupport::SaveScreenshot(wizard.Main.get(), "step23-comments");
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(frame->lbExtMessage->text(), prompts[i]);
            QCOMPARE(wizard.Current(), TStep::Comment);
            frame->memo->setPlainText(typed[i]);
            frame->btnNext->click();
        }
        TMeaList* list = wizard.Main->TheDevice->Measurements();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list->Items(i)->Comment, typed[i]);
        const QStringList log = wizard.LogTexts();
        QVERIFY(log.contains(prompts[0]) && log.contains(prompts[2]) && !log.contains(prompts[1]));
        // The upload step comes next (with no service here, it fails on to the service check).
        QCOMPARE(log.mid(log.indexOf("Комментирование измерений завершено.") + 1, 1),
                 QStringList{"Отправка измерений на сервер...."});

        // Skipping at the second prompt keeps the first comment and the one typed for the second;
        // the third gets none.
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QVERIFY(GoAndWait(*wizard.Main, TStep::Comment));
        QCOMPARE(frame->memo->toPlainText(), QString());
        list = wizard.Main->TheDevice->Measurements();
        frame->memo->setPlainText("первый");
        frame->btnNext->click();
        frame->memo->setPlainText("второй");
        frame->cbComment->setChecked(true);
        frame->btnNext->click();
        QCOMPARE(list->Items(0)->Comment, QString("первый"));
        QCOMPARE(list->Items(1)->Comment, QString("второй"));
        QCOMPARE(list->Items(2)->Comment, QString());
        QVERIFY(wizard.LogTexts().contains(prompts[1]));
        QCOMPARE(wizard.LogTexts().mid(wizard.LogTexts().indexOf("Комментирование измерений отменено.") + 1, 1),
                 QStringList{"Отправка измерений на сервер...."});

        // With no measurement left the upload step opens at once.
        wizard.Main->TheDevice->Measurements()->Clear();
        QVERIFY(GoAndWait(*wizard.Main, TStep::Comment));
        QCOMPARE(wizard.LogTexts().mid(wizard.LogTexts().lastIndexOf("Создание комментариев к измерениям....") + 1, 1),
                 QStringList{"Отправка измерений на сервер...."});
    }

    // The text cursor is in the comment box whenever the step asks for a comment, also after
    // "Далее" was clicked with the mouse: what the user types goes into the box.
    void commentBoxTakesTheKeys()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        wizard.Main->show();
        QVERIFY(QTest::qWaitForWindowActive(wizard.Main.get()));
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        wizard.Next();
        wizard.Next();
        QCOMPARE(wizard.Current(), TStep::Report);
        QTest::mouseClick(wizard.Main->CurrentFrame->btnNext, Qt::LeftButton);
        QCOMPARE(wizard.Current(), TStep::Comment);
        auto* frame = qobject_cast<TMeaCommentFrame*>(wizard.Main->CurrentFrame);
        for (const QString typed : {"first", "second"}) {
            QCOMPARE(QApplication::focusWidget(), frame->memo);
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::mouseClick(frame->btnNext, Qt::LeftButton);
        }
        // Tab leaves the box for the next field, as in every other one, and types nothing.
        QCOMPARE(QApplication::focusWidget(), frame->memo);
        QTest::keyClicks(frame->memo, "third");
        QTest::keyClick(frame->memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), frame->cbComment);
        QCOMPARE(frame->memo->toPlainText(), QString("third"));
        TMeaList* list = wizard.Main->TheDevice->Measurements();
        QCOMPARE(list->Items(0)->Comment, QString("first"));
        QCOMPARE(list->Items(1)->Comment, QString("second"));
    }

    // The owner stops the read-out or the upload while its second measurement is under way, with
    // "Прервать" or by closing the window and answering the question. Stopped, the step says what
    // was done and what was not, the first measurement is complete and the others are as they were,
    // and the wizard goes on to the closing step (or the program ends, when the window was
    // closed); "Нет" lets the work go on to its end.
    void stopped_data()
    {
        QTest::addColumn<bool>("readOut");   // else the upload
        QTest::addColumn<QString>("how");    // "button", or the answer to the close's question
        for (bool readOut : {true, false})
            for (const QString how : {"button", "Да", "Нет"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(readOut ? "read-out" : "upload", how))) << readOut << how;
    }
    void stopped()
    {
        QFETCH(bool, readOut);
        QFETCH(QString, how);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        TfrmMain& main = *wizard.Main;
        bool stopShown = false;
        QString question;
        // The owner acts while the second measurement is under way: at the work's first pause
        // after the first one is done, the work waits until the window has taken the click.
        const quint16 done = readOut ? msLoaded : msSent;
        bool acted = false;
        main.Work.OnPause = [&] {
            // The list is read on the work thread too: only the long steps' pauses count.
            if (acted || !main.Work.CuttableWork() || main.TheDevice->Measurements()->Items(0)->State() != done)
                return;
            acted = true;
            QMetaObject::invokeMethod(
                &main,
                [&] {
                    stopShown = main.CurrentFrame->btnStop->isVisible();
                    if (how == "button") {
                        TestSupport::SaveScreenshot(&main, readOut ? "step10-read-out-stop" : "step11-upload-stop");
                        QTest::mouseClick(main.CurrentFrame->btnStop, Qt::LeftButton);
                        return;
                    }
                    main.close();
                    auto* box = main.findChild<QMessageBox*>();
                    QVERIFY(box);
                    question = box->text();
                    box->button(how == "Да" ? QMessageBox::Yes : QMessageBox::No)->click();
                },
                Qt::BlockingQueuedConnection);
        };
        if (readOut) {
            QVERIFY(GoAndWait(main, TStep::MeasurementList));
            wizard.Next();
        } else {
            LogIn(wizard);
            ToUpload(wizard);
        }
        QVERIFY(acted);
        QVERIFY(stopShown);
        if (how != "button")
            QCOMPARE(question, readOut ? QString("Прервать чтение измерений и закрыть программу?")
                                       : QString("Прервать отправку измерений и закрыть программу?"));
        const quint16 left = readOut ? msNew : msLoaded;
        const QString message = main.CurrentFrame->lbMainMessage->text();
        QVERIFY(!main.CurrentFrame->btnStop->isVisible());
        if (how == "Нет") {
            QCOMPARE(message, readOut ? QString("Передача измерений из прибора в компьютер завершена успешно.")
                                      : QString("Измерения успешно отправлены."));
            QVERIFY(!main.Ended());
            for (int i = 0; i < 3; ++i)
                QCOMPARE(DeviceState(port, i), done);
            return;
        }
        QCOMPARE(message, readOut ? QString("Чтение измерений прервано. Прочитано измерений: 1 из 3. Они сохранены на "
                                            "компьютере, и при следующем подключении читать их заново не придётся. "
                                            "Остальные измерения остались в памяти регистратора.")
                                  : QString("Отправка измерений прервана. Отправлено измерений: 1 из 3. Остальные "
                                            "сохранены на компьютере и в памяти регистратора; они будут отправлены при "
                                            "следующем подключении."));
        QVERIFY(wizard.LogTexts().contains(readOut ? "Чтение измерений прервано." : "Отправка измерений прервана."));
        QCOMPARE(main.NextStep, TStep::Goodbye);
        QCOMPARE(main.Ended(), how == "Да");
        QCOMPARE(DeviceState(port, 0), done);
        for (int i = 1; i < 3; ++i)
            QCOMPARE(DeviceState(port, i), left);
        if (how == "button")
            TestSupport::SaveScreenshot(wizard.Main.get(), readOut ? "step10-read-out-stopped" : "step11-upload-stopped");
    }

    void uploadAcceptedAtOnce()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        TWizard wizard(port);
        LogIn(wizard);
        ToUpload(wizard);
        QCOMPARE(wizard.Main->NextStep, TStep::CardWrite);
        auto* frame = qobject_cast<TUploadFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(frame->lbMainMessage->text(), QString("Измерения успешно отправлены."));
        QVERIFY(!frame->pBar->isVisible() && !frame->pChankBar->isVisible());
        QCOMPARE(DeviceState(port, 0), quint16(msSent));
        QCOMPARE(wizard.Main->TheDevice->Measurements()->Count(), 0);
        const QList<ServSim::ReceivedFile> files = m_service.model().ReceivedFiles();
        QCOMPARE(files.size(), 1);
        const QString name = "Анна Петрова_" + FileStem(kStart) + ".flac";
        QCOMPARE(files[0].fileName, name);
        QFile local(wizard.Files() + name);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QVERIFY(files[0].data == local.readAll());
        const QStringList log = wizard.LogTexts();
        const int at = log.indexOf("Отправка измерений на сервер....");
        QVERIFY(at >= 0);
        QCOMPARE(log.mid(at + 1, 4), QStringList({"Передача файла:" + name, "Файл измерения передан",
                                                  "Обработка на сервере: OK файл " + name + " принят, "
                                                      + QString::number(local.size()) + " байт",
                                                  "1 из 1, отправка измерения Анна Петрова от " + Text(kStart)
                                                      + " ...OK файл " + name + " принят, "
                                                      + QString::number(local.size()) + " байт"}));
        QCOMPARE(log.last(), QString("Измерения отправлены."));
        TestSupport::SaveScreenshot(wizard.Main.get(), "step11-upload-done");
    }

    // The upload's bar spans the bytes of every file of the pass and never runs back.
    void uploadBarSpansThePass()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        TWizard wizard(port);
        LogIn(wizard);
        ToUpload(wizard);   // the upload step's frame is made
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        auto* frame = qobject_cast<TUploadFrame*>(wizard.Main->Frame(TStep::Upload));
        QList<int> values;
        connect(frame->pBar, &QProgressBar::valueChanged, this, [&](int value) { values << value; });
        ToUpload(wizard);
        QCOMPARE(frame->lbMainMessage->text(), QString("Измерения успешно отправлены."));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 4);
        QCOMPARE(frame->pBar->maximum(), 1000);
        QVERIFY(values.size() > 3);
        values.removeLast();   // the bar is emptied when the step ends
        QCOMPARE(values.last(), 1000);
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values[i] >= values[i - 1], qPrintable(QString("%1 after %2").arg(values[i]).arg(values[i - 1])));
        QVERIFY(frame->lbTimeLeft->text().isEmpty());
    }

    // Replies that are no acceptance leave the measurement open for the next pass; after the
    // third pass the step gives up on what is still refused: it stays unsent on the device. The
    // card write step comes all the same: it writes the card plan and keeps the memory.
    void uploadRefusals_data()
    {
        QTest::addColumn<QStringList>("replies");   // to ProcessFile, in call order; empty: accept
        QTest::addColumn<QList<int>>("states");     // on the device afterwards
        QTest::addColumn<bool>("accepted");         // every measurement in the end
        QTest::addColumn<QString>("secondPass");    // the first message of the second pass
        const QString second = "1 из 1, отправка измерения Сергей Волков от " + Text(kStart.addDays(1)) + " ...";
        QTest::newRow("refused, then accepted") << QStringList{"", "ERROR занято", ""} << QList<int>{2, 2} << true << second;
        QTest::newRow("lower-case ok, three times") << QStringList{"", "ok", "ok", "ok"} << QList<int>{2, 1} << false << second;
        QTest::newRow("O alone") << QStringList{"", "O", "O", "O"} << QList<int>{2, 1} << false << second;
        QTest::newRow("empty reply") << QStringList{"", "\x01", "\x01", "\x01"} << QList<int>{2, 1} << false << second;
    }
    void uploadRefusals()
    {
        QFETCH(QStringList, replies);
        QFETCH(QList<int>, states);
        QFETCH(bool, accepted);
        QFETCH(QString, secondPass);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, {Measurement("10452", kStart, 375), Measurement("10453", kStart.addDays(1), 375)});
        });
        for (int i = 0; i < replies.size(); ++i)
            if (!replies[i].isEmpty())
                m_service.ScriptProcessReply(i + 1, replies[i] == "\x01" ? QString() : replies[i]);
        TWizard wizard(port);
        LogIn(wizard);
        ToUpload(wizard);
        QCOMPARE(wizard.Main->NextStep, TStep::CardWrite);
        for (int i = 0; i < states.size(); ++i)
            QCOMPARE(int(DeviceState(port, i)), states[i]);
        QStringList log = wizard.LogTexts();
        const int again = log.indexOf("Повторная отправка...");
        QVERIFY(again > 0);
        QCOMPARE(log.count("Повторная отправка..."), accepted ? 1 : 2);
        QVERIFY(log.mid(again).join('\n').contains(secondPass));
        auto* frame = qobject_cast<TUploadFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(m_service.model().ReceivedFiles().size(), accepted ? 2 : 1);
        if (!accepted) {
            QCOMPARE(wizard.Main->TheDevice->Measurements()->Count(), 1);
            QVERIFY(frame->imgWarn->isVisible());
            QVERIFY(frame->lbMainMessage->text() != "Измерения успешно отправлены.");
            QVERIFY(log.contains("Измерение Сергей Волков от " + Text(kStart.addDays(1)) + " не принято сервером."));
            QVERIFY(!log.contains("Измерения отправлены."));
            TestSupport::SaveScreenshot(wizard.Main.get(), "step11-upload-refused");
        } else {
            QCOMPARE(frame->lbMainMessage->text(), QString("Измерения успешно отправлены."));
        }

        // The service blocked the second card meanwhile: the plan drops it.
        wizard.Main->TheDevice->Cards()->Items(1)->Removed = true;
        wizard.Main->CardsChanged = true;
        frame->PressNext();
        QVERIFY(WaitForWork(*wizard.Main));
        QCOMPARE(wizard.Current(), TStep::Clock);
        log = wizard.LogTexts();
        QVERIFY(log.contains("Список карт пользователей обновлен."));
        QVERIFY(log.contains(accepted ? "Память прибора очищена."
                                      : "Память прибора не очищена: не отправлены на сервер измерение "
                                            + Text(kStart.addDays(1)) + "."));
        const auto [cards, stored] = port.Sim->WithDevice([](RegSim::Registrator& d) {
            return std::make_pair(d.CardCount(), d.ReadU32(Dev::STORED));
        });
        QCOMPARE(cards, 1);
        QCOMPARE(stored, accepted ? 0u : 2u);
    }

    // The service goes away after the first file: that one stays sent, the others open, and the
    // wizard goes to the service check.
    void uploadServiceFailure()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        LogIn(wizard);
        QObject::connect(&wizard.Main->Events, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first) {
            if (wizard.Main->Events.Rows()[first].Text.startsWith("Обработка на сервере: OK"))
                m_service.ScriptDrop("UploadFileChank");
        });
        ToUpload(wizard, TStep::ServiceCheck);
        QCOMPARE(QList<quint16>({DeviceState(port, 0), DeviceState(port, 1), DeviceState(port, 2)}),
                 QList<quint16>({quint16(msSent), quint16(msLoaded), quint16(msLoaded)}));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);

    }

    // The cable is pulled while the header of an accepted measurement is written back as sent.
    // What the service accepted is in the data folder's journal: the next run marks the
    // measurement sent without sending it again, and the device's entries go with the erase;
    // another device's entry stays.
    void acceptedButWriteBackLost()
    {
        RegSim::Options options;
        options.hangUpAtCommit = 2;   // the first is the download's write-back
        TSimPort port(options, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        QTemporaryDir data;
        const QString journalPath = data.filePath(TSentJournal::FileName());
        const QByteArray foreign = "Z9999999\t01000000\t2024-01-02T03:04:05\t00112233445566778899aabbccddeeff\n";
        {
            QFile journal(journalPath);
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write(foreign);
        }
        const QString file = DeviceFiles(data.path() + "/") + "Анна Петрова_" + FileStem(kStart) + ".flac";
        {
            TWizard first(port);
            first.Main->DataFolder = data.path() + "/";
            LogIn(first);
            ToUpload(first, TStep::DeviceSearch);
        }
        QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QFile local(file);
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray md5 = QCryptographicHash::hash(local.readAll(), QCryptographicHash::Md5).toHex();
        QFile journal(journalPath);
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll(), foreign + "Z3120417\t01000000\t2024-03-11T07:42:10\t" + md5 + "\n");
        journal.close();

        port.Reconnect();
        TWizard next(port);
        next.Main->DataFolder = data.path() + "/";
        LogIn(next);
        QVERIFY(GoAndWait(*next.Main, TStep::MeasurementList));
        next.Next();
        QCOMPARE(next.Current(), TStep::ReadOut);
        QCOMPARE(DeviceState(port, 0), quint16(msSent));
        QVERIFY(next.LogTexts().contains("Измерение Анна Петрова от " + Text(kStart)
                                         + " уже принято сервером, в приборе оно отмечено как отправленное."));
        QCOMPARE(next.Main->NextStep, TStep::Report);
        next.Next();
        QCOMPARE(next.Main->NextStep, TStep::CardWrite);   // nothing is left to send
        next.Next();
        QCOMPARE(next.Current(), TStep::Clock);
        QVERIFY(next.LogTexts().contains("Память прибора очищена."));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QVERIFY(!QFile::exists(file));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll(), foreign);
    }

    void uploadOnlyWhenNextStepIsItsOwn()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Three()); });
        TWizard wizard(port);
        LogIn(wizard);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        wizard.Next();
        wizard.Next();
        QCOMPARE(wizard.Main->NextStep, TStep::Comment);
        auto* upload = new TUploadFrame(wizard.Main.get());
        upload->PrepareStep();
        m_service.ClearRequests();
        upload->RunStep();
        QCOMPARE(m_service.Requests().size(), 0);
        QCOMPARE(wizard.Main->NextStep, TStep::Comment);
        QCOMPARE(wizard.Main->TheDevice->Measurements()->Count(), 3);
        delete upload;
    }

    // The seeded registrator through steps 9, 10, 24, 23 and 11 with the local service: every
    // good measurement arrives intact exactly once, is sent on the device, the bad ones are rated
    // there, and the device memory is untouched.
    void wholeRoad()
    {
        TSimPort port;
        const QList<RegSim::MeasurementInfo> before =
            port.Sim->WithDevice([](RegSim::Registrator& d) { return d.Measurements(); });
        TWizard wizard(port);
        LogIn(wizard);
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        port.Sim->ClearExchanges();
        for (TStep step : {TStep::ReadOut, TStep::Report, TStep::Comment}) {
            QCOMPARE(wizard.Main->NextStep, step);
            wizard.Next();
        }
        auto* comments = qobject_cast<TMeaCommentFrame*>(wizard.Main->CurrentFrame);
        QVERIFY(comments);
        TMeaList* open = wizard.Main->TheDevice->Measurements();
        QCOMPARE(open->Count(), 2);
        const QStringList paths = {open->Items(0)->FileName, open->Items(1)->FileName};
        comments->memo->setPlainText("После пробежки");
        comments->btnNext->click();
        comments->btnNext->click();
        QVERIFY(WaitForWork(*wizard.Main));
        QCOMPARE(wizard.Current(), TStep::Upload);
        QCOMPARE(wizard.Main->NextStep, TStep::CardWrite);
        QVERIFY(wizard.Main->TheDevice->Measurements()->MayClearMemory());

        const QList<RegSim::MeasurementInfo> after =
            port.Sim->WithDevice([](RegSim::Registrator& d) { return d.Measurements(); });
        QCOMPARE(after.size(), before.size());
        // Durations outside the device's limits are rated in memory only; the signal verdicts are
        // written back.
        const QList<quint16> expected = {2, 2, 0, 12, 0, 13, 2};
        const QList<ServSim::ReceivedFile> files = m_service.model().ReceivedFiles();
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].state, expected[i]);
            QCOMPARE(after[i].blockCount, before[i].blockCount);
            if (i >= 2)
                continue;
            const QString path = paths[i];
            const QList<ServSim::ReceivedFile> arrived = FilesNamed(files, QFileInfo(path).fileName());
            QCOMPARE(arrived.size(), 1);
            QFile local(path);
            QVERIFY(local.open(QIODevice::ReadOnly));
            QVERIFY(arrived[0].data == local.readAll());
            QCOMPARE(arrived[0].comment, QString(i == 0 ? "После пробежки" : ""));
            const TFlacContent content = DecodeFlac(path);
            QVERIFY(content.Ok);
            QCOMPARE(content.TotalSamples, quint64(after[i].blockCount) * 128);
        }
        for (const RegSim::Exchange& e : port.Sim->Exchanges())
            QVERIFY(quint8(e.command[0]) != 0x86);
    }
};

QTEST_MAIN(TestMeasureSteps)
#include "tst_MeasureSteps.moc"
