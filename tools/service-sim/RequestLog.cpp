/*
 * Keeps received requests in memory under one mutex, either whole or, in count-only mode, as a
 * tally per name. The mode at the moment of Append decides the form, so both stores can hold
 * entries and the totals are merged from the two.
 */
#include "RequestLog.h"

#include <QMutexLocker>

#include <algorithm>

namespace ServSim {

QString Request::Name() const { return operation.isEmpty() ? method + " " + path : operation; }

QByteArray Request::Header(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

void RequestLog::Append(const Request& request)
{
    QMutexLocker lock(&mutex_);
    if (countOnly_)
        Count(counted_, request.Name(), 1);
    else
        requests_.append(request);
}

void RequestLog::SetCountOnly(bool countOnly)
{
    QMutexLocker lock(&mutex_);
    countOnly_ = countOnly;
}

// Takes no lock itself: a caller that passes counted_ must already hold mutex_.
void RequestLog::Count(QList<QPair<QString, int>>& counts, const QString& name, int times)
{
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == name; });
    if (it == counts.end())
        counts.append({name, times});
    else
        it->second += times;
}

QList<Request> RequestLog::All() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void RequestLog::Clear()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
    counted_.clear();
}

QList<QPair<QString, int>> RequestLog::Counts() const
{
    QMutexLocker lock(&mutex_);
    QList<QPair<QString, int>> counts;
    for (const Request& request : requests_)
        Count(counts, request.Name(), 1);
    // A name found in both stores ends as one entry: 2 kept and 3 tallied requests of one
    // operation give 5.
    for (const auto& [name, times] : counted_)
        Count(counts, name, times);
    return counts;
}

}
