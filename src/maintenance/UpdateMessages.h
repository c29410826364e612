#pragma once
// What the update tells its user, shared by step 17 and the command-line tool so that both
// speak alike.
#include <QString>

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
inline QString Command(const QString& name, const QString& value)
{
    return QStringLiteral("Выполнена команда: ") + name + QStringLiteral(", параметры: ") + value;
}
}
