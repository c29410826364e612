#include "OpenAddress.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<bool(const QString&)> g_handler;
}

bool IsOpenableAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "mailto")
        return !url.path().isEmpty();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

namespace {
// A mail link may carry more than a message to write: a mail program would take "attach=" or
// extra recipients from it. Only the address, the subject and the body are handed on.
QUrl WithoutMailExtras(QUrl url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    QStringList kept;
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toLatin1()).toLower();
        if (key == QLatin1String("subject") || key == QLatin1String("body"))
            kept << item;
    }
    url.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')));
    url.setFragment(QString());
    return url;
}
}

bool OpenAddress(const QString& address)
{
    if (!IsOpenableAddress(address))
        return false;
    const QUrl url = WithoutMailExtras(QUrl(address.trimmed(), QUrl::StrictMode));
    if (g_handler)
        return g_handler(url.toString(QUrl::FullyEncoded));
    return QDesktopServices::openUrl(url);
}

void SetOpenAddressHandler(std::function<bool(const QString&)> handler) { g_handler = std::move(handler); }
