/*
 * Builds, draws and stores the registrator's card records. A TUser keeps its name, number and both
 * pictures in one record buffer, and its getters decode the fields from there. TUserList owns the
 * cards: LoadAll reads them from consecutive addresses, and WriteAll packs the remaining ones from
 * USER0 on before it sets the device's count.
 */
#include "uUser.h"

#include "Exception.h"
#include "Resources.h"
#include "uCodePage.h"
#include "uDevice.h"
#include "uDeviceConst.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {
const int kBitmapWidth = 128;
const int kBitmapHeight = 64;
const int kSmallPoints = 8;
const int kLargePoints = 13;
const int kSmallBand = 16;
const int kLargeBand = 24;
const int kSmallDataLength = 508;

// The bundled face, bold included, so that no font of the machine takes part in the drawing.
QFont CardFont(int points)
{
    // The initialiser runs once, at the first call, so the bold file is registered a single time
    // and later calls reuse the family name.
    static const QString family = [] {
        const QString regular = Resources::FontFamily();
        QFontDatabase::addApplicationFont(":/fonts/DejaVuSans-Bold.ttf");
        return regular;
    }();
    QFont font(family);
    font.setPointSize(points);
    font.setBold(true);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Clears the whole bitmap and centres the name within its top band rows. With a band of 16 and a
// text height of 10 the cell starts at row 3; adding the ascent gives the baseline that drawText
// expects. A name wider than 128 pixels gets a negative x and is cut at both ends.
void DrawName(QImage& bitmap, const QString& name, int points, int band)
{
    bitmap.fill(Qt::black);
    const QFont font = CardFont(points);
    const QFontMetrics metrics(font, &bitmap);
    const int h = metrics.height();
    const int w = metrics.horizontalAdvance(name);
    QPainter painter(&bitmap);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text cell's top-left corner goes to (x, y), as the device's pictures were laid out.
    painter.drawText((kBitmapWidth - w) / 2, (band - h) / 2 + metrics.ascent(), name);
}
}

TUser::TUser(TDevice* device, const QString& name, int number, quint32 address)
    : TMapVariable(device, name, address, Dev::USER_SIZE)
{
    SetTextAt(NameOffset, FieldLength, ToCp1251(name));
    SetTextAt(NumberOffset, FieldLength, QByteArray::number(number));
}

void TUser::Read()
{
    TMapVariable::Read();
    // Name() decodes the buffer, so this must follow the read that fills it.
    SetVarName(Name());
}

int TUser::Number() const { return NumberAt(NumberOffset, FieldLength); }

QString TUser::Name() const { return FromCp1251(TextAt(NameOffset, FieldLength)); }

void TUser::RenderPictures()
{
    QImage bitmap(kBitmapWidth, kBitmapHeight, QImage::Format_RGB32);
    const QString name = Name();
    char* record = Data().data();

    // Both pictures are converted at the start of the record, so the small one comes first and is
    // moved to its own place before the large one overwrites it.
    DrawName(bitmap, name, kSmallPoints, kSmallBand);
    TUserpic::BitmapToPicture(bitmap, record);
    // Bytes 4 to 511 go to 1028 to 1535, ending just below the number field at 1536.
    std::copy(record + 4, record + 4 + kSmallDataLength, record + SmallPictureOffset + 4);
    const char smallHeader[4] = {0, 6, char(128), 2};
    std::copy(smallHeader, smallHeader + 4, record + SmallPictureOffset);

    DrawName(bitmap, name, kLargePoints, kLargeBand);
    TUserpic::BitmapToPicture(bitmap, record);
    const char largeHeader[4] = {0, 2, char(128), 4};
    std::copy(largeHeader, largeHeader + 4, record);
}

TUserList::TUserList(TDevice* device) : m_device(device) {}

TUserList::~TUserList() = default;

int TUserList::Count()
{
    if (!m_entries.empty())
        return int(m_entries.size());
    return int(TMapVariable::ReadValue(m_device, Dev::ALL_USER, 1));
}

TUser* TUserList::Items(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        throw EException(QString("List index out of bounds (%1)").arg(index));
    return m_entries[size_t(index)].get();
}

TUser* TUserList::Append(std::unique_ptr<TUser> card)
{
    // Growth of the vector moves the owning pointers, not the cards, so the returned pointer stays
    // valid until Clear.
    m_entries.push_back(std::move(card));
    return m_entries.back().get();
}

int TUserList::AddCard(const QString& name, int number)
{
    auto card = std::make_unique<TUser>(m_device, name, number, 0);
    card->RenderPictures();
    card->IsNew = true;
    Append(std::move(card));
    return int(m_entries.size()) - 1;
}

TUser* TUserList::ReadCard(quint32 address)
{
    auto card = std::make_unique<TUser>(m_device, QString(), 0, address);
    // The card joins the list only after its read; if that throws, the list is unchanged.
    card->Read();
    return Append(std::move(card));
}

// With duplicate numbers the first card wins, and cards marked Removed are found too.
int TUserList::IndexOfNumber(int number) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->Number() == number)
            return int(i);
    return -1;
}

QString TUserList::FindName(int number) const
{
    const int index = IndexOfNumber(number);
    return index < 0 ? QString() : m_entries[size_t(index)]->Name();
}

void TUserList::LoadAll()
{
    // Count() asks the device only while the list is empty, so a fresh load needs Clear first. It
    // is taken once, before the loop, because the first card read would change its answer.
    const quint8 n = quint8(Count());
    quint32 address = Dev::USER0;
    for (int i = 0; i < n; ++i) {
        ReadCard(address);
        address += Dev::USER_SIZE;
        if (OnCardLoaded)
            OnCardLoaded(this);
    }
}

void TUserList::WriteAll()
{
    quint32 address = Dev::USER0;
    int written = 0;
    m_notWritten.clear();
    for (const auto& card : m_entries) {
        // Called for removed and left-out cards as well, so the calls add up to Held().
        if (OnCardWriting)
            OnCardWriting(this);
        if (card->Removed)
            continue;
        if (written == MaxCards) {
            m_notWritten << card->Name();
            continue;
        }
        // Only a written card advances the address: if the second of three is Removed, the third
        // lands at USER0 + USER_SIZE.
        card->SetAddress(address);
        card->Write();
        ++written;
        address += Dev::USER_SIZE;
    }
    // Reached only when every record was written; an exception above leaves the device's count
    // untouched.
    TMapVariable::WriteByte(m_device, Dev::CUR_USER, 0);
    TMapVariable::WriteByte(m_device, Dev::ALL_USER, quint8(written));
}

void TUserList::EraseAll()
{
    TMapVariable::WriteByte(m_device, Dev::CUR_USER, 0);
    TMapVariable::WriteByte(m_device, Dev::ALL_USER, 0);
    Clear();
}

void TUserList::Clear() { m_entries.clear(); }
