#include "OpenAddress.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString&)> g_handler;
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

bool OpenAddress(const QString& address)
{
    if (!IsOpenableAddress(address))
        return false;
    if (g_handler) {
        g_handler(address.trimmed());
        return true;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

void SetOpenAddressHandler(std::function<void(const QString&)> handler) { g_handler = std::move(handler); }
