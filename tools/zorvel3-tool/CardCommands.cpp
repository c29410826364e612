/*
 * Prints the device's cards, one line each, with the sizes of both name pictures taken from the
 * card's raw record.
 */
#include "CardCommands.h"

#include "CardTexts.h"
#include "uDevice.h"
#include "uUser.h"

namespace {
// A name picture's size from its header (column, page, width, pages of 8 rows): "WxH".
QString PictureSize(const QByteArray& record, int offset)
{
    // The casts keep sizes above 127 from turning negative. A page is 8 rows high, so 4 pages give
    // 32.
    const int width = quint8(record[offset + 2]);
    const int rows = 8 * quint8(record[offset + 3]);
    return QString::number(width) + "x" + QString::number(rows);
}
}

void PrintCards(TDevice& device, QTextStream& out)
{
    TUserList& cards = device.ResetCards();
    out << kReadingDeviceCards << "\n";
    out << CardCountText(cards.Count()) << "\n";
    device.LoadCards();
    for (int i = 0; i < cards.Held(); ++i) {
        const TUser& card = *cards.Items(i);
        out << "  " << i << "\t" << card.Number() << "\t" << card.Name() << "\t"
            << PictureSize(card.Data(), 0) << " " << PictureSize(card.Data(), TUser::SmallPictureOffset) << "\n";
    }
}
