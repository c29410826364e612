#pragma once
// What the card steps and the command-line tool say about reading the card lists, and the rows
// the owner login leaves in the event log.
#include <QString>

extern const QString kReadingServerCards;   // "Чтение списка карт с сервера...."
extern const QString kReadingDeviceCards;   // "Чтение списка карт с прибора...."

// "Список прочитан. Всего карт: N", or "Список пуст." for none.
QString CardCountText(int count);

extern const QString kOwnerAuthorized;   // "Владелец прибора авторизован"
extern const QString kLoginRefused;      // "Неверный логин или пароль владельца прибора"
extern const QString kLoginNotOwner;     // "Серийный номер прибора не соответствует логину"
