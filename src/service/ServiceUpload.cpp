// TServiceWrapper::UploadFile: a file in chunks of 10240 bytes, then ProcessFile.
#include "ServiceWrap.h"

#include "Clock.h"
#include "Md5.h"
#include "SoapEnvelope.h"
#include "ZorvelSoap.h"
#include "SystemText.h"

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace {
const int kChunkLength = 10240;
const int kRepeatPauseMs = 1000;
}

QString TServiceWrapper::UploadFile(const QString& filePath, const QString& comment)
{
    QString result;
    QString call = QStringLiteral("UploadFileChank");
    QFile file(filePath);
    // Nothing has gone to the service yet: the message names the file, not a call.
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Файл %1 не открывается: %2").arg(filePath, SystemText::OfFile(file)));
    try {
        const QString fileName = QFileInfo(filePath).fileName();
        UploadChunks(file, fileName);
        file.close();
        if (OnChunksDone)
            OnChunksDone(this);
        call = QStringLiteral("ProcessFile");
        SendHeader();
        result = Service->ProcessFile(fileName, Utf16LeBytes(comment));
        if (OnProcessed)
            OnProcessed(this, result);
    } catch (const ECancelled&) {
        // The owner stopped the upload after a chunk: the file stays open, and the next visit sends
        // it again from its first chunk.
        throw;
    } catch (const std::exception& e) {
        Fail(ServiceFailureText(e, LinkLostText(call, true) + result));
    }
    return result;
}

void TServiceWrapper::UploadChunks(QFile& file, const QString& fileName)
{
    TChank chank;
    chank.fileName = fileName;
    chank.fileMD5 = DigestToHex(DigestOfStream(file));
    if (file.size() > INT_MAX)
        throw EException(QStringLiteral("The file is too large for the service."));
    chank.fileSize = int(file.size());
    if (OnUploadStart)
        OnUploadStart(this, fileName, chank.fileSize / kChunkLength + 1);

    // Every chunk, also after a restart or a repeat, is as long as the file allows: a short
    // last chunk must not shrink the chunks that a restart sends after it.
    QByteArray buffer(kChunkLength, Qt::Uninitialized);
    int retries = 0;
    while (file.pos() < chank.fileSize) {
        chank.start = int(file.pos());
        const qint64 n = file.read(buffer.data(), kChunkLength);
        if (n < 0)
            throw EException(SystemText::OfFile(file));
        if (n == 0)
            break;
        const QByteArray chunk = buffer.left(n);
        chank.size = int(n);
        chank.MD5 = DigestToHex(DigestOfBuffer(chunk.constData(), std::size_t(n)));
        chank.base64 = Base64Lines(chunk);
        SendHeader();
        const QString reply = Service->UploadFileChank(chank);
        if (OnChunkSent)
            OnChunkSent(this, reply, chank.start, chank.size);

        if (reply == QLatin1String("END"))
            break;
        const bool restart = reply == QLatin1String("ERR1");
        const bool repeat = reply == QLatin1String("ERR2");
        // A service that never stops asking again must not keep the upload going for ever.
        if ((restart || repeat) && ++retries > kMaxChunkRetries)
            throw EException(QStringLiteral("The service asked for the file again too often."));
        if (restart) {
            file.seek(0);
        } else if (repeat) {
            file.seek(chank.start);
            Clock::Sleep(kRepeatPauseMs);
        }
        if (OnWait)
            OnWait();
    }
}
