#pragma once
// Misbehaviour that a test orders from the local service. Operations are named as in the
// contract; "WSDL" stands for the fetch of the service description. Safe from any thread.
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>

#include <optional>

namespace ServSim {

class Script {
public:
    // Drop: the connection goes before the call is carried out; DropAnswer: the call is carried
    // out (a chunk or file stored, feedback kept) and the connection goes before the answer;
    // Garbage: HTTP 200 with a body that is no SOAP envelope, the call not carried out.
    enum class Action { Serve, Fault, Http500, Drop, DropAnswer, Garbage };
    // How often a scripted misbehaviour happens; Always until Clear().
    static constexpr int Always = -1;

    // The reply to the n-th UploadFileChank call (counting from 1 since the start or Clear).
    void SetChunkReply(int n, const QString& reply);
    // The reply to the n-th ProcessFile call; the file's chunks are then dropped, not kept.
    void SetProcessReply(int n, const QString& reply);
    void SetAction(const QString& operation, Action action, int times);
    void SetDelay(const QString& operation, int ms);
    // Every answer to the operation is sent one byte at a time, ms apart (0: all at once).
    void SetTrickle(const QString& operation, int ms);
    // Every call of the operation ("WSDL": the description) is answered with this text (HTTP
    // 200) instead of being carried out; empty: served again.
    void SetAnswer(const QString& operation, const QByteArray& text);
    void Clear();

    // Counts one chunk call and tells its scripted reply, if any.
    std::optional<QString> NextChunkReply();
    // Counts one ProcessFile call and tells its scripted reply, if any.
    std::optional<QString> NextProcessReply();
    // What to do with this call of the operation; uses up one of its scripted times.
    Action TakeAction(const QString& operation);
    int Delay(const QString& operation) const;
    int Trickle(const QString& operation) const;
    QByteArray Answer(const QString& operation) const;

private:
    std::optional<QString> NextReply(const QMap<int, QString>& replies, int& calls);
    struct Scripted {
        Action action;
        int remaining;
    };
    mutable QMutex mutex_;
    QMap<int, QString> chunkReplies_;
    int chunkCalls_ = 0;
    QMap<int, QString> processReplies_;
    int processCalls_ = 0;
    QHash<QString, Scripted> actions_;
    QHash<QString, int> delays_;
    QHash<QString, int> trickles_;
    QHash<QString, QByteArray> answers_;
};

}
