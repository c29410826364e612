#pragma once
// Finding the port of the first attached registrator.
#include <QString>
#include <QStringList>

class TSerialPort;

// Reported as the found device's product; it is not read from the device.
extern const QString ProductText;

// Replaces list with the ports of the bridge devices known to the system.
void ListBridgePorts(QStringList& list);
// Whether the open port belongs to a CP210x bridge.
bool IsBridge(const TSerialPort& port);
// Opens each candidate exclusively, checks it and closes it; true when a registrator was
// found, then portName is its port. productName is ProductText in every case. Candidates that
// this user may not open are skipped and, when accessDenied is given, added to it.
bool FindDevice(QString& portName, QString& productName, QStringList* accessDenied = nullptr);
// What to tell the user, once, when ports were skipped because he may not open them.
QString AccessHint(const QStringList& ports);
// The device search's advice when it found nothing: the access hint when a bridge's port could
// not be opened for want of permission, since reinstalling the program would not help then.
QString SearchAdvice(const QStringList& accessDenied);
