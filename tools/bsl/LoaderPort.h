#pragma once
// The serial line to the registrator's bootloader: raw, 115200 baud, reads with a deadline.
#include <QByteArray>
#include <QString>

namespace Bsl {
class LoaderPort {
public:
    LoaderPort() = default;
    LoaderPort(const LoaderPort&) = delete;
    LoaderPort& operator=(const LoaderPort&) = delete;
    ~LoaderPort();

    bool Open(const QString& path, QString* error);
    bool Write(const QByteArray& bytes);
    // Exactly size bytes, or fewer when timeoutMs passes first.
    QByteArray Read(int size, int timeoutMs);
    void DiscardInput();

private:
    int fd_ = -1;
};
}
