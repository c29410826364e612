/*
 * Turns failures into Russian words from three sources: an errno number, a text made by Qt, or a
 * QFileDevice that has just failed. The three entry points feed one another: OfFile picks errno or
 * Qt's text, OfQt searches for the number behind that text, and OfCode words the number through
 * the table in Known. Whatever cannot be traced to a number falls back to Qt's error kind or to
 * Qt's own words. OfFile depends on errno, so nothing that could change it may run between the
 * failure and the call.
 */
#include "SystemText.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace {

// The numbers a port, a file or a socket of this program really meets.
const char* Known(int code)
{
    // A number missing from this table is not an error: the null result makes OfCode use the
    // system's words and add the number.
    switch (code) {
    case EPERM: return "операция не позволена";
    case ENOENT: return "нет такого файла или каталога";
    case EINTR: return "вызов прерван";
    case EIO: return "ошибка ввода-вывода";
    case ENXIO: return "нет такого устройства или адреса";
    case EBADF: return "файл не открыт";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "не хватает памяти";
    case EACCES: return "доступ запрещен";
    case EBUSY: return "устройство или ресурс занято";
    case EEXIST: return "файл уже существует";
    case EXDEV: return "файл нельзя перенести на другую файловую систему";
    case ENODEV: return "нет такого устройства";
    case ENOTDIR: return "это не каталог";
    case EISDIR: return "это каталог";
    case EINVAL: return "недопустимый аргумент";
    case ENFILE: return "слишком много открытых файлов в системе";
    case EMFILE: return "слишком много открытых файлов";
    case ENOTTY: return "устройство не является терминалом";
    case EFBIG: return "файл слишком велик";
    case ENOSPC: return "нет места на устройстве";
    case EROFS: return "файловая система только для чтения";
    case EPIPE: return "канал разорван";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ENOLCK: return "нет свободных блокировок";
    case ELOOP: return "слишком много уровней символических ссылок";
    case EDQUOT: return "превышена дисковая квота";
    case EMSGSIZE: return "сообщение слишком длинное";
    case EADDRINUSE: return "адрес уже используется";
    case EADDRNOTAVAIL: return "адрес недоступен";
    case ENETDOWN: return "сеть не работает";
    case ENETUNREACH: return "сеть недоступна";
    case ECONNRESET: return "соединение сброшено другой стороной";
    case ETIMEDOUT: return "время ожидания соединения истекло";
    case ECONNREFUSED: return "в соединении отказано";
    case EHOSTUNREACH: return "узел недоступен";
    default: return nullptr;
    }
}

// The highest error number the system has words for.
const int kLastCode = 200;

// Looks a text up in the context under which Qt translates its own QIODevice messages, so
// comparisons still hold when a translation of Qt is installed.
QString QtText(const char* text) { return QCoreApplication::translate("QIODevice", text); }

// Why a file failed when Qt names no reason of the system's.
QString KindText(QFileDevice::FileError kind)
{
    switch (kind) {
    case QFileDevice::ReadError: return QStringLiteral("файл не читается");
    case QFileDevice::WriteError: return QStringLiteral("файл не записывается");
    case QFileDevice::OpenError: return QStringLiteral("файл не открывается");
    case QFileDevice::ResourceError: return QStringLiteral("не хватает ресурсов системы");
    case QFileDevice::AbortError: return QStringLiteral("операция прервана");
    case QFileDevice::TimeOutError: return QStringLiteral("время ожидания истекло");
    case QFileDevice::RemoveError: return QStringLiteral("файл не удаляется");
    case QFileDevice::RenameError: return QStringLiteral("файл не переименовывается");
    case QFileDevice::PositionError: return QStringLiteral("позиция в файле не меняется");
    case QFileDevice::ResizeError: return QStringLiteral("размер файла не меняется");
    case QFileDevice::PermissionsError: return QStringLiteral("права файла не меняются");
    case QFileDevice::CopyError: return QStringLiteral("файл не копируется");
    default: return QStringLiteral("неизвестная ошибка");
    }
}
}

namespace SystemText {

QString OfCode(int code)
{
    // Zero and negative codes must stop here, before strerror could give them words.
    if (code <= 0)
        return QString();
    if (const char* known = Known(code))
        return QString::fromUtf8(known);
    return QStringLiteral("%1 (системная ошибка %2)").arg(QString::fromLocal8Bit(std::strerror(code))).arg(code);
}

QString OfQt(const QString& qtText)
{
    const QString text = qtText.trimmed();
    // The search works because qt_error_string words a number in the same way as the text being
    // looked for. "No such file or directory", for example, matches at ENOENT and comes back as
    // the words Known has for it. The first match wins, and a text that matches no number up to
    // kLastCode goes on to the checks below.
    for (int code = 1; code <= kLastCode; ++code)
        if (text == qt_error_string(code))
            return OfCode(code);
    // Qt's own words for a directory opened as a file.
    if (text == QtText("file to open is a directory"))
        return OfCode(EISDIR);
    // Text that was not recognised goes back as it came, with the spaces that were trimmed for the
    // comparison.
    return qtText;
}

QString OfFile(const QFileDevice& file)
{
    // A call on the file's descriptor outside Qt (fsync, fchmod) leaves no error of Qt's, only errno.
    const int code = errno;
    // errno was copied first because the calls from here on may change it. If Qt reports no error
    // and errno is 0 as well, UnspecifiedError leads to the default words of KindText.
    if (file.error() == QFileDevice::NoError)
        return code > 0 ? OfCode(code) : KindText(QFileDevice::UnspecifiedError);
    const QString text = file.errorString().trimmed();
    // "Unknown error" is what QIODevice answers when no text was set, so the error kind says more
    // than the text does.
    if (text.isEmpty() || text == QtText("Unknown error"))
        return KindText(file.error());
    return OfQt(text);
}

}
