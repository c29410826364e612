/*
 * Keeps the fixed log rows for reading card lists and for the owner login in one place, and builds
 * the row that tells a count.
 */
#include "CardTexts.h"

const QString kReadingServerCards = QStringLiteral("Чтение списка карт с сервера....");
const QString kReadingDeviceCards = QStringLiteral("Чтение списка карт с прибора....");
const QString kOwnerAuthorized = QStringLiteral("Владелец прибора авторизован");
const QString kLoginRefused = QStringLiteral("Неверный логин или пароль владельца прибора");
const QString kLoginNotOwner = QStringLiteral("Серийный номер прибора не соответствует логину");

QString CardCountText(int count)
{
    // A count of zero or below gives the empty-list text.
    return count > 0 ? "Список прочитан. Всего карт: " + QString::number(count) : QStringLiteral("Список пуст.");
}
