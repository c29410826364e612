// The memory image file: the written parts of the address space, so that a run can be
// inspected afterwards or started again from where it ended.
#include "MemoryMap.h"
#include "Registrator.h"
#include <QFile>
#include <QtEndian>
#include <cstdio>

namespace RegSim {
namespace {
const QByteArray MAGIC("ZR3IMG01");
// The flags word: the alarm flags in bits 0 and 1, an erased firmware in bit 8.
constexpr quint32 FirmwareErasedFlag = 0x100;

QByteArray U32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}
}

bool Registrator::Save(const QString& path, QString* error) const
{
    // Written beside and renamed over the old image, so a failed save leaves the old one; not
    // synced to disk, which would cost seconds for an image that only serves inspection.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, file.errorString());
    const auto runs = memory_.Runs();
    file.write(MAGIC + U32(alarmFlags_ | (firmwareErased_ ? FirmwareErasedFlag : 0)) + U32(quint32(runs.size())));
    for (const auto& [address, length] : runs)
        file.write(U32(address) + U32(length) + Read(address, int(length)));
    file.close();
    if (file.error() != QFileDevice::NoError) {
        QFile::remove(part);
        return Fail(error, file.errorString());
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return Fail(error, QStringLiteral("%1: cannot replace").arg(path));
    }
    return true;
}

bool Registrator::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, file.errorString());
    const auto readU32 = [&file](quint32& value) {
        const QByteArray bytes = file.read(4);
        value = bytes.size() == 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
        return bytes.size() == 4;
    };
    if (file.read(MAGIC.size()) != MAGIC)
        return Fail(error, QStringLiteral("%1: not a registrator memory image").arg(path));
    quint32 flags = 0, runs = 0;
    if (!readU32(flags) || !readU32(runs))
        return Fail(error, QStringLiteral("%1: truncated").arg(path));

    SparseMemory loaded;
    for (quint32 i = 0; i < runs; ++i) {
        quint32 address = 0, length = 0;
        if (!readU32(address) || !readU32(length) || quint64(address) + length > 0x100000000ULL
            || length > quint64(file.size()))
            return Fail(error, QStringLiteral("%1: damaged run %2").arg(path).arg(i));
        const QByteArray bytes = file.read(length);
        if (bytes.size() != qsizetype(length))
            return Fail(error, QStringLiteral("%1: truncated").arg(path));
        loaded.Write(address, bytes);
    }
    if (!file.atEnd())
        return Fail(error, QStringLiteral("%1: unexpected bytes after the last run").arg(path));

    memory_ = std::move(loaded);
    clockSetTo_ = memory_.Read(Map::RTC_REG00, Map::RTC_CLOCK_SIZE);
    clockSince_.restart();
    SetAlarmFlags(quint8(flags));
    firmwareErased_ = flags & FirmwareErasedFlag;
    selected_ = 0;
    ramLoaded_ = 0;
    return true;
}
}
