#pragma once
// What the card steps and the command-line tool say about reading the card lists.
#include <QString>

extern const QString kReadingServerCards;   // "Чтение списка карт с сервера...."
extern const QString kReadingDeviceCards;   // "Чтение списка карт с прибора...."

// "Список прочитан. Всего карт: N", or "Список пуст." for none.
QString CardCountText(int count);
