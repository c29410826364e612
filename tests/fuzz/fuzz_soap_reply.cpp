// libFuzzer target: any bytes as the service's answer to one of its operations (the first byte
// picks the operation), read as the client reads an answer with status 200 or a fault with 500,
// and its result taken into the operation's record. It must not crash or hang; an answer is
// either refused with a message or gives the operation's own result element.
#include "FuzzCheck.h"
#include "ServiceRecords.h"

#include <cstdint>
#include <functional>

namespace {
struct TOperation {
    const char* name;
    // What the client takes from the result; null where it takes the result's text.
    std::function<void(const TSoapNode&)> read;
};

const TOperation kOperations[] = {
    {"Hello", nullptr},
    {"Welcome", [](const TSoapNode& r) { ReadWelcomeResult(r); }},
    {"ClientAuth", [](const TSoapNode& r) { ReadClientAuthResult(r); }},
    {"UserList", [](const TSoapNode& r) { ReadUserListResult(r); }},
    {"GetLastFirmwareVersion", [](const TSoapNode& r) { ReadLastFirmwareVersionResult(r); }},
    {"GetLastFirmware", nullptr},
    {"GetNews", nullptr},
    {"UploadNews", nullptr},
    {"UploadFeedback", [](const TSoapNode& r) { ReadUploadFeedbackResult(r); }},
    {"ProcessFile", nullptr},
    {"UploadFileChank", nullptr},
};
const size_t kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TOperation& operation = kOperations[data[0] % kOperationCount];
    const QString name = QString::fromLatin1(operation.name);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString ns = QStringLiteral(ZORVEL3_SERVICE_NAMESPACE);
    try {
        const TSoapNode result = ParseResponse(body, ns, name);
        if (!result.name.isEmpty() && (result.name != name + QStringLiteral("Result") || result.ns != ns))
            FuzzFail("a result element of another operation was taken");
        if (operation.read)
            operation.read(result);
    } catch (const ESoapError& e) {
        if (e.Message().isEmpty())
            FuzzFail("an answer refused without a message");
    }
    return 0;
}
