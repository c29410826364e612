#include "Script.h"

#include <QMutexLocker>

namespace ServSim {

void Script::SetChunkReply(int n, const QString& reply)
{
    QMutexLocker lock(&mutex_);
    chunkReplies_.insert(n, reply);
}

void Script::SetProcessReply(int n, const QString& reply)
{
    QMutexLocker lock(&mutex_);
    processReplies_.insert(n, reply);
}

void Script::SetAction(const QString& operation, Action action, int times)
{
    QMutexLocker lock(&mutex_);
    if (action == Action::Serve || times == 0)
        actions_.remove(operation);
    else
        actions_.insert(operation, {action, times});
}

void Script::SetDelay(const QString& operation, int ms)
{
    QMutexLocker lock(&mutex_);
    if (ms > 0)
        delays_.insert(operation, ms);
    else
        delays_.remove(operation);
}

void Script::Clear()
{
    QMutexLocker lock(&mutex_);
    chunkReplies_.clear();
    chunkCalls_ = 0;
    processReplies_.clear();
    processCalls_ = 0;
    actions_.clear();
    delays_.clear();
}

std::optional<QString> Script::NextChunkReply()
{
    QMutexLocker lock(&mutex_);
    return NextReply(chunkReplies_, chunkCalls_);
}

std::optional<QString> Script::NextProcessReply()
{
    QMutexLocker lock(&mutex_);
    return NextReply(processReplies_, processCalls_);
}

std::optional<QString> Script::NextReply(const QMap<int, QString>& replies, int& calls)
{
    ++calls;
    const auto found = replies.constFind(calls);
    if (found == replies.constEnd())
        return std::nullopt;
    return *found;
}

Script::Action Script::TakeAction(const QString& operation)
{
    QMutexLocker lock(&mutex_);
    const auto found = actions_.find(operation);
    if (found == actions_.end())
        return Action::Serve;
    const Action action = found->action;
    if (found->remaining != Always && --found->remaining == 0)
        actions_.erase(found);
    return action;
}

int Script::Delay(const QString& operation) const
{
    QMutexLocker lock(&mutex_);
    return delays_.value(operation, 0);
}

}
