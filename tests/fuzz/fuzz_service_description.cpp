// libFuzzer target: any bytes as the service's description, read for the client's service and
// port from an https address. It must not crash or hang; a description is either refused with a
// message or gives a web address to call, and never one in the clear.
#include "FuzzCheck.h"
#include "ServiceDescription.h"
#include "SoapEnvelope.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray wsdl(reinterpret_cast<const char*>(data), qsizetype(size));
    const QUrl address(QStringLiteral("https://service.example/Service.asmx?WSDL"));
    try {
        const TServiceDescription description =
            ReadDescription(wsdl, address, QStringLiteral("zorvel"), QStringLiteral("zorvelSoap"));
        if (!description.endpoint.isValid() || description.endpoint.scheme() != QLatin1String("https"))
            FuzzFail("an endpoint that is no https address");
    } catch (const ESoapError& e) {
        if (e.Message().isEmpty())
            FuzzFail("a description refused without a message");
    }
    return 0;
}
