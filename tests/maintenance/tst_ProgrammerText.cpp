// The flash programmer's lines as the owner reads them in the update step.
#include "ProgrammerText.h"

#include <QTest>

// Feeds printed lines of the flash programmer to ProgrammerText and compares the result with the
// exact Russian text. The table goes from fixed progress markers through lines with numbers and
// addresses to errors made of several parts. Its last rows pin down what must come back unchanged.
// A new wording in ProgrammerText needs its row changed here too, since the comparison is of whole
// strings.
class TestProgrammerText : public QObject {
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sync") << "Synchronizing..." << "Связь с загрузчиком прибора...";
        QTest::newRow("erase") << "Erasing..." << "Стирание памяти программы прибора...";
        QTest::newRow("programming") << "Programming..." << "Запись программы в прибор...";
        QTest::newRow("verify") << "Verifying..." << "Проверка записанного...";
        // Block number, count, address and size are carried over as printed; only the words around
        // them change.
        QTest::newRow("block") << "Block 2 of 3: F200, 512 bytes" << "Блок 2 из 3: адрес F200, 512 байт";
        // The count moves to the end of the sentence, so the Russian needs no plural form that
        // depends on the number.
        QTest::newRow("done") << "Done: 3 blocks written and verified" << "Готово: блоков записано и проверено: 3";
        QTest::newRow("checksum warning") << "Checksum error at F000, block sent again"
                                          << "Ошибка контрольной суммы по адресу F000, блок передан повторно";
        QTest::newRow("no version word") << "The firmware carries no version word at FFE0"
                                         << "В программе прибора нет слова версии по адресу FFE0";
        // The "BSL: " prefix gets its own translation, and the rest of the line is translated as
        // if it stood alone.
        QTest::newRow("no sync, as the step logs it") << "BSL: Synchronization failed"
                                                      << "Ошибка программатора: Нет связи с загрузчиком прибора";
        // Three parts are translated in one line: the prefix, the failure with its address, and
        // the loader's answer after the second colon.
        QTest::newRow("loader's answer inside") << "BSL: Write failed at F000: flash not erased"
                                                << "Ошибка программатора: Не удалось записать блок по адресу F000: память не стёрта";
        QTest::newRow("no answer") << "Erase failed: no answer from the loader"
                                   << "Не удалось стереть память программы: загрузчик не отвечает";
        // The unexpected answer's code, 7f, stays as printed.
        QTest::newRow("unexpected answer") << "Start failed: unexpected answer 7f"
                                           << "Не удалось запустить программу прибора: неожиданный ответ 7f";
        QTest::newRow("broken answer") << "Read failed at F000: broken answer"
                                       << "Не удалось прочитать блок по адресу F000: ответ искажён";
        QTest::newRow("verify failed") << "Verify failed at F000" << "Записанное не совпадает с программой по адресу F000";
        QTest::newRow("port") << "Cannot open /dev/ttyUSB0: Permission denied"
                              << "Не удалось открыть порт /dev/ttyUSB0: доступ запрещен";
        QTest::newRow("file") << "Cannot read /tmp/u.txt: No such file or directory"
                              << "Не удалось прочитать файл /tmp/u.txt: нет такого файла или каталога";
        // Only the head of this message is translated; the detail with the line number and the
        // quoted byte stays in English, unlike the segment errors below.
        QTest::newRow("update file") << "Bad update file, line 3: bad byte \"ZZ\""
                                     << "Файл обновления повреждён: line 3: bad byte \"ZZ\"";
        QTest::newRow("overlapping segments") << "BSL: Bad update file, segments at F000 and F002 overlap"
                                              << "Ошибка программатора: Файл обновления повреждён: участки по адресам F000 и F002 перекрываются";
        // The address and the size are both kept, but the size moves into brackets.
        QTest::newRow("segment outside the flash") << "Bad update file, segment at 0100 of 16 bytes lies outside the flash"
                                                   << "Файл обновления повреждён: участок по адресу 0100 (16 байт) выходит за пределы памяти программы";
        QTest::newRow("unknown line as printed") << "Loader 2.1 ready" << "Loader 2.1 ready";
        // Markers match the whole line, so extra text after "Programming..." leaves it
        // untranslated.
        QTest::newRow("a marker inside a longer line is no marker") << "Programming... again" << "Programming... again";
    }
    void lines()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(ProgrammerText(line), shown);
    }
};

// The test needs no windows, so it runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(TestProgrammerText)
#include "tst_ProgrammerText.moc"
