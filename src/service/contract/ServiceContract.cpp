#include "ServiceContract.h"

#include <QFile>

static void LoadContractResource()
{
    // The resource lives in a static library: nothing else would pull it into the program.
    Q_INIT_RESOURCE(contract);
}

QString ServiceNamespace()
{
    return QStringLiteral(ZORVEL3_SERVICE_NAMESPACE);
}

QByteArray ServiceDescription(const QString& endpointAddress, const QString& ns)
{
    LoadContractResource();
    QFile file(":/contract/zorvel.wsdl");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The service description is missing from the program's resources");
    QByteArray text = file.readAll();
    // Both go into XML attributes: they must not be able to end them early.
    return text.replace("%ZORVEL3_NAMESPACE%", ns.toHtmlEscaped().toUtf8())
        .replace("%ZORVEL3_ENDPOINT%", endpointAddress.toHtmlEscaped().toUtf8());
}
