/*
 * Tries the listed bridge ports one after another and words the advice for a search that found
 * nothing. FindDevice stops at the first port that opens and passes IsBridge; the ports it was
 * refused permission for are what SearchAdvice needs to choose between the access hint and the
 * reconnect advice.
 */
#include "uPortDiscovery.h"

#include "BridgePorts.h"
#include "SerialPort.h"

const QString ProductText = QStringLiteral("Zorvel III Registrator");

void ListBridgePorts(QStringList& list) { list = BridgePorts::PortList().Ports(); }

bool IsBridge(const TSerialPort& port) { return BridgePorts::Check().IsBridge(port); }

bool FindDevice(QString& portName, QString& productName, QStringList* accessDenied)
{
    productName = ProductText;
    QStringList ports;
    ListBridgePorts(ports);
    for (const QString& entry : ports) {
        // Set before the check, so after a failed search it holds the last candidate tried; it
        // means something only when the result is true.
        portName = entry;
        TQtSerialPort port;
        const TPortOpenResult opened = port.Open(entry);
        if (opened == TPortOpenResult::Opened) {
            const bool found = IsBridge(port);
            // Closed whatever the check gave: the caller receives a name, not an open port.
            port.Close();
            if (found)
                return true;
        } else if (opened == TPortOpenResult::AccessDenied && accessDenied) {
            accessDenied->append(entry);
        }
    }
    return false;
}

QString SearchAdvice(const QStringList& accessDenied)
{
    if (!accessDenied.isEmpty())
        return AccessHint(accessDenied);
    return QStringLiteral("Если прибор не был найден, отключите его от порта USB и подключите снова. Если подключенный "
                          "прибор не определяется, переустановите программу.");
}

QString AccessHint(const QStringList& ports)
{
    return "Нет доступа к порту [" + ports.join("], [")
         + "]. Чтобы программа могла связаться с регистратором, добавьте пользователя в группу dialout "
           "(команда \"sudo usermod -aG dialout $USER\", затем выйдите из системы и войдите снова) "
           "или установите правило udev для регистратора (файл /etc/udev/rules.d/70-zorvel3.rules).";
}
