#include "RequestLog.h"

#include <QMutexLocker>

#include <algorithm>

namespace ServSim {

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
    requests_.append(request);
    if (!keepContent_) {
        requests_.last().headers.clear();
        requests_.last().body.clear();
    }
}

void RequestLog::SetKeepContent(bool keep)
{
    QMutexLocker lock(&mutex_);
    keepContent_ = keep;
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
}

QList<QPair<QString, int>> RequestLog::Counts() const
{
    QMutexLocker lock(&mutex_);
    QList<QPair<QString, int>> counts;
    for (const Request& request : requests_) {
        const QString name = request.operation.isEmpty() ? request.method + " " + request.path
                                                         : request.operation;
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return entry.first == name; });
        if (it == counts.end())
            counts.append({name, 1});
        else
            ++it->second;
    }
    return counts;
}

}
