/*
 * Asks the system for the computer's host name and keeps it only if its resolved addresses include
 * 127.0.0.1.
 */
#include "LoopbackName.h"

#include <QHostAddress>
#include <QHostInfo>

QString OwnLoopbackName()
{
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty() || name.compare("localhost", Qt::CaseInsensitive) == 0)
        return QString();
    return QHostInfo::fromName(name).addresses().contains(QHostAddress(QHostAddress::LocalHost)) ? name : QString();
}
