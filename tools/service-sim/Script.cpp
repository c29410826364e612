/*
 * Holds the orders for misbehaviour and hands them out as calls come in, with one mutex over all
 * the tables. Replies to chunk and process calls are picked by the number of the call, while
 * actions, pauses and fixed answers are looked up by operation name. Asking for a reply or an
 * action changes the state, so it must be done once per call; pauses and answers can be read
 * repeatedly.
 */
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

// A new order replaces the operation's earlier one together with what was left of its times.
void Script::SetAction(const QString& operation, Action action, int times)
{
    QMutexLocker lock(&mutex_);
    if (action == Action::Serve || times == 0)
        actions_.remove(operation);
    else
        actions_.insert(operation, {action, times});
}

// A pause of 0 ms or less is no pause.
static void SetPause(QHash<QString, int>& pauses, const QString& operation, int ms)
{
    if (ms > 0)
        pauses.insert(operation, ms);
    else
        pauses.remove(operation);
}

void Script::SetDelay(const QString& operation, int ms)
{
    QMutexLocker lock(&mutex_);
    SetPause(delays_, operation, ms);
}

void Script::SetTrickle(const QString& operation, int ms)
{
    QMutexLocker lock(&mutex_);
    SetPause(trickles_, operation, ms);
}

void Script::SetAnswer(const QString& operation, const QByteArray& text)
{
    QMutexLocker lock(&mutex_);
    if (text.isEmpty())
        answers_.remove(operation);
    else
        answers_.insert(operation, text);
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
    trickles_.clear();
    answers_.clear();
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

// The caller holds mutex_. The call is counted even when nothing is scripted for it, so a reply
// set for 3 goes to the third call after two without one. A reply set for a number already passed
// waits until Clear resets the count, but Clear drops it too.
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
    // Copied before the entry may be erased. With times 2 the first call leaves 1, the second
    // reaches 0 and removes the entry, and the third gets Serve.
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

int Script::Trickle(const QString& operation) const
{
    QMutexLocker lock(&mutex_);
    return trickles_.value(operation, 0);
}

QByteArray Script::Answer(const QString& operation) const
{
    QMutexLocker lock(&mutex_);
    return answers_.value(operation);
}

}
