#pragma once
// The card records of the registrator's users and the list of them kept from device memory.
#include "uMapVariable.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// One card record (2048 bytes): two name pictures for the device's display, the card number
// and the name.
class TUser : public TMapVariable {
public:
    static constexpr int NumberOffset = 1536;
    static constexpr int NameOffset = 1552;
    static constexpr int FieldLength = 16;
    static constexpr int SmallPictureOffset = 1024;

    // A record at address (0 for a card not yet placed) holding name and number; the pictures
    // are drawn by RenderPictures.
    TUser(TDevice* device, const QString& name, int number, quint32 address);

    // Reads the record; the card's name becomes its VarName.
    void Read() override;

    int Number() const;
    QString Name() const;
    // Draws both name pictures into the record with the bundled font, without anti-aliasing,
    // so that the bytes are the same on every machine.
    void RenderPictures();

    bool Removed = false;
    bool IsNew = false;
};

class TUserList {
public:
    // The most cards the device counts: ALL_USER is one byte, and a count that wrapped would
    // leave the device showing none.
    static constexpr int MaxCards = 255;

    explicit TUserList(TDevice* device);
    ~TUserList();

    TDevice* Device() const { return m_device; }
    // The number of cards held; when none is held, ALL_USER read from the device.
    int Count();
    // The number of cards held, without asking the device.
    int Held() const { return int(m_entries.size()); }
    // Throws EException for an index outside the list.
    TUser* Items(int index) const;

    int AddCard(const QString& name, int number);
    TUser* ReadCard(quint32 address);
    int IndexOfNumber(int number) const;
    QString FindName(int number) const;

    // Reads Count() records from USER0 on and appends them.
    void LoadAll();
    // Writes the cards that are not Removed, packed from USER0 on, at most MaxCards of them,
    // then CUR_USER := 0 and ALL_USER := the number written.
    void WriteAll();
    // The names of the cards the last WriteAll left out because the device holds no more.
    const QStringList& NotWritten() const { return m_notWritten; }
    // CUR_USER := 0, ALL_USER := 0, then Clear.
    void EraseAll();
    void Clear();

    std::function<void(TUserList*)> OnCardLoaded;
    std::function<void(TUserList*)> OnCardWriting;

private:
    TUser* Append(std::unique_ptr<TUser> card);

    TDevice* m_device;
    std::vector<std::unique_ptr<TUser>> m_entries;
    QStringList m_notWritten;
};
