#include "CardTexts.h"

const QString kReadingServerCards = QStringLiteral("Чтение списка карт с сервера....");
const QString kReadingDeviceCards = QStringLiteral("Чтение списка карт с прибора....");

QString CardCountText(int count)
{
    return count > 0 ? "Список прочитан. Всего карт: " + QString::number(count) : QStringLiteral("Список пуст.");
}
