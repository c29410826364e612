#pragma once
// What the update tells its user, shared by step 17 and the command-line tool so that both
// speak alike.
#include <QString>
#include <QStringList>

namespace UpdateMessages {
inline const QString NotNeeded = QStringLiteral("Обновление ПО не требуется.");
inline const QString Started = QStringLiteral("СТАРТ ПРОШИВКИ.");
// The firmware flash erases the device's program first: unplugged before the end, the device
// answers only in its bootloader until a recovery.
inline const QString HoldMenu = QStringLiteral("Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения. "
                                               "Не отключайте прибор, пока программа не сообщит об окончании процедуры.");
inline const QString ReleaseMenu = QStringLiteral("Кнопку \"МЕНЮ\" на приборе можете отпустить. Ожидайте окончания процедуры.");
inline const QString FirmwareWritten = QStringLiteral("Программирование прибора закончено успешно.");
inline const QString FirmwareFailed = QStringLiteral("Ошибка при программировании прибора.");
inline const QString ImageStarted = QStringLiteral("Запись FLASH образа....");
inline const QString ImageDone = QStringLiteral("Запись FLASH образа закончена.");
inline const QString CommandsDone = QStringLiteral("Команды выполнены.");
inline const QString Done = QStringLiteral("ПРОШИВКА ЗАВЕРШЕНА.");

inline QString ImageShare(int percent) { return QStringLiteral("Запись образа: %1 %").arg(percent); }
inline QString ImageBlock(quint32 address, int size)
{
    return QStringLiteral("Запись FLASH образа [%1], %2 байт...").arg(QString::number(address, 16).toUpper()).arg(size);
}
// A release's order to erase the measurements (the release's line that gave it), not carried out.
inline QString MeasuresKept(const QString& line)
{
    return QStringLiteral("Память измерений прибора не очищена (") + line
           + QStringLiteral("): не все измерения приняты веб-службой.");
}
// An update cut after the firmware: what went in, what did not, and where the rest comes from.
// kept: the release is kept for the device and the program writes the rest at its next connection.
inline QString FirmwareOnlyWritten(const QString& firmware) { return QStringLiteral("прошивка %1 записана").arg(firmware); }
inline QString FirmwareAndImageWritten(const QString& firmware, const QString& image)
{
    return QStringLiteral("прошивка %1 и образ %2 записаны").arg(firmware, image);
}
inline QString ImageNotWritten(const QString& image) { return QStringLiteral("образ %1 не записан").arg(image); }
inline const QString CommandsNotRun = QStringLiteral("команды файла обновления не выполнены");
inline QString Cut(const QString& written, const QStringList& missing, bool kept)
{
    return QStringLiteral("Обновление прибора прервано: ") + written + QStringLiteral(", ") + missing.join(QStringLiteral(", "))
           + (kept ? QStringLiteral(". При следующем подключении прибора программа завершит обновление.")
                   : QStringLiteral(". Чтобы завершить обновление, примените файл обновления к прибору снова."));
}
inline QString Command(const QString& name, const QString& value)
{
    return QStringLiteral("Выполнена команда: ") + name + QStringLiteral(", параметры: ") + value;
}
}
