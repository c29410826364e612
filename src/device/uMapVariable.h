#pragma once
// A buffer bound to a device address and size, read and written in one call through its device.
#include <QByteArray>
#include <QString>

class TDevice;

class TMapVariable {
public:
    TMapVariable(TDevice* device, const QString& name, quint32 address, quint16 size);
    virtual ~TMapVariable() = default;
    TMapVariable(const TMapVariable&) = delete;
    TMapVariable& operator=(const TMapVariable&) = delete;

    virtual void Read();
    virtual void Write();
    // Takes the file's bytes only when the file is exactly Size bytes long.
    virtual void LoadFromFile(const QString& fileName);
    // Throws EException when the file cannot be written.
    virtual void SaveToFile(const QString& fileName);

    TDevice* Device() const { return m_device; }
    quint32 Address() const { return m_address; }
    void SetAddress(quint32 address) { m_address = address; }
    QString VarName() const { return m_varName; }
    void SetVarName(const QString& name) { m_varName = name; }
    quint16 Size() const { return m_size; }
    QByteArray& Data() { return m_data; }
    const QByteArray& Data() const { return m_data; }

    quint8 AsByte() const;
    void SetAsByte(quint8 value);
    quint16 AsWord() const;
    void SetAsWord(quint16 value);
    qint32 AsInteger() const;
    void SetAsInteger(qint32 value);

    // Reads one variable of the device (size 1, 2 or 4) and returns it as a number.
    static qint64 ReadValue(TDevice* device, quint32 address, quint16 size);
    // Writes a one-byte variable of the device.
    static void WriteByte(TDevice* device, quint32 address, quint8 value);

protected:
    // A little-endian 32-bit number at offset in Data.
    quint32 U32At(int offset) const;
    void SetU32At(int offset, quint32 value);
    // The bytes of a zero-terminated text field of Data, at most maxLength of them.
    QByteArray TextAt(int offset, int maxLength) const;
    // A decimal number text field as a number: leading blanks and a sign allowed, -1 when the
    // text (also an empty one) is not a whole number.
    int NumberAt(int offset, int maxLength) const;
    // Puts text at offset and zeros after it up to maxLength bytes, cutting it to maxLength.
    void SetTextAt(int offset, int maxLength, const QByteArray& text);

private:
    TDevice* m_device;
    quint32 m_address;
    QString m_varName;
    const quint16 m_size;
    QByteArray m_data;
};

// A display picture variable; its class operation draws a bitmap into the picture layout.
class TUserpic : public TMapVariable {
public:
    using TMapVariable::TMapVariable;
    // Renders bitmap into the height, width and data fields of a 1024-byte picture; bytes 0
    // and 1 (column and page) are the caller's.
    static void BitmapToPicture(const class QImage& bitmap, char* picture);
};
