// Peak memory of `zorvel3-tool service welcome` against the local service on the worst answers
// that fit in the size bound of a reply (8 MB): many empty elements, a long namespace named by
// every element, text in one element and in many, a document type whose entity multiplies its
// text. Prints each answer's peak resident size and the largest growth over the peak with the
// service's plain answer (target: at most 50 MB).
#include "ServiceContract.h"
#include "ServiceSim.h"
#include "SoapClient.h"
#include "SoapMessage.h"
#include "XmlBounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {
// Elements left in an answer by its envelope and fields; bytes, by the size bound.
const int kRoom = TXmlBounds::MaxElements - 9;
const qsizetype kRoomBytes = TSoapClient::MaxReplyBytes - 4096;

// The answer's padding: copies of unit, as many as the size bound takes.
QByteArray Filling(const QByteArray& head, const QByteArray& unit)
{
    const qsizetype rest = kRoomBytes - ServSim::PaddedWelcomeAnswer(ServiceNamespace(), {}, 0, head).size();
    return ServSim::PaddedWelcomeAnswer(ServiceNamespace(), unit, int(rest / unit.size()), head);
}

// The answer's padding, then the rest of the size bound as the text of one more element.
QByteArray FilledWithText(const QByteArray& padding, const QByteArray& declarations = {})
{
    const auto answer = [&](qsizetype text) {
        return ServSim::PaddedWelcomeAnswer(ServiceNamespace(), padding + "<t>" + QByteArray(text, 'x') + "</t>", 1, {},
                                            declarations);
    };
    return answer(kRoomBytes - answer(0).size());
}

// The tool's peak resident size in kB, or -1 when it could not be run.
long ToolPeak(const QString& wsdl)
{
    const QByteArray tool = ZORVEL3_TOOL;
    const QByteArray address = wsdl.toUtf8();
    char* argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>("service"), const_cast<char*>("--wsdl"),
                    const_cast<char*>(address.constData()), const_cast<char*>("welcome"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return usage.ru_maxrss;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    ServSim::ServiceSim service;
    const QString wsdl = service.Start().toString();
    if (wsdl.isEmpty()) {
        std::fprintf(stderr, "the local service does not start\n");
        return 1;
    }
    const QByteArray longNamespace = "xmlns:p=\"http://x.example/" + QByteArray(4000, 'n') + "\"";
    const QList<QPair<const char*, QByteArray>> answers = {
        {"empty elements", Filling({}, "<a/>")},
        {"elements named in a long namespace, then text", FilledWithText(QByteArray("<p:a/>").repeated(kRoom - 1), longNamespace)},
        {"text in one element", FilledWithText({})},
        {"text in as many elements as the bound",
         ServSim::PaddedWelcomeAnswer(ServiceNamespace(), "<t>" + QByteArray(70, 'x') + "</t>", kRoom)},
        {"a document type whose entity multiplies the text",
         Filling("<!DOCTYPE soap:Envelope [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>", "<a>&e;&e;&e;&e;</a>")},
    };

    const long plain = ToolPeak(wsdl);
    std::printf("peak, the plain answer: %ld kB\n", plain);
    long worst = 0;
    bool ran = plain > 0;
    for (const auto& [name, answer] : answers) {
        service.ScriptAnswer("Welcome", answer);
        const long peak = ToolPeak(wsdl);
        ran = ran && peak > 0;
        std::printf("peak, %s (%lld bytes): %ld kB\n", name, static_cast<long long>(answer.size()), peak);
        worst = std::max(worst, peak - plain);
    }
    std::printf("growth %ld (kB, target <= 51200)\n", worst);
    return ran ? 0 : 1;
}
