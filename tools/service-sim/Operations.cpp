/*
 * Carries out SOAP calls against the Model. Serve checks the operation and its parameters, then
 * the owner's header where the contract asks for one, and writes the answer into an element named
 * after the operation with "Result" added. A malformed or unauthorised call leaves as a SoapFault
 * thrown by Refuse, while the outcome of an upload is text in a normal answer. An upload takes two
 * operations: UploadFileChank gathers the chunks, and ProcessFile closes the upload and gives a
 * complete file to the Model. The Script can replace the replies of both.
 */
#include "Operations.h"

#include "Model.h"
#include "Script.h"

#include <QHash>
#include <QStringList>

namespace ServSim {

// The largest chunk and file the service takes.
static constexpr int MaxChunkSize = 10240;
// 268435456 bytes, which fits the int that holds file sizes and offsets.
static constexpr int MaxFileSize = 256 * 1024 * 1024;

// Callers rely on this not returning: Serve dereferences record right after its null check, for
// example.
[[noreturn]] static void Refuse(const QString& text)
{
    throw SoapFault{"Client", text};
}

// The children of a call or record element, checked against the element names the contract
// declares for it, in their order; each may be left out.
class Fields {
public:
    // next is the lowest position still allowed. With flog and frep declared, frep moves it to 2,
    // so a flog after it, at position 0, is refused. A repeated element fails the same test, so a
    // name is stored at most once.
    Fields(const XmlElement& parent, const QString& ns, const QStringList& declared)
    {
        int next = 0;
        for (const XmlElement& child : parent.children) {
            const int index = declared.indexOf(child.name);
            if (child.ns != ns || index < 0)
                Refuse("Unexpected element <" + child.name + "> in <" + parent.name + ">");
            if (index < next)
                Refuse("Element <" + child.name + "> out of order in <" + parent.name + ">");
            next = index + 1;
            // Only the address is kept, so the parent element has to outlive this object.
            values_.insert(child.name, &child);
        }
    }

    const XmlElement* Element(const QString& name) const { return values_.value(name); }

    // A missing element, a nil one and an empty one all read as an empty string; use Element to
    // tell whether it was there.
    QString Text(const QString& name) const
    {
        const XmlElement* element = Element(name);
        return element && !element->nil ? element->text : QString();
    }

    // A missing or empty element is refused as well, since an empty string is no number. This
    // makes each field read through Int mandatory.
    int Int(const QString& name) const
    {
        bool ok = false;
        const int value = Text(name).trimmed().toInt(&ok);
        if (!ok)
            Refuse("<" + name + "> must be a 32-bit integer");
        return value;
    }

    // Base64 that may be broken into lines; nullopt when the text is no Base64.
    std::optional<QByteArray> Bytes(const QString& name) const
    {
        QByteArray text = Text(name).toLatin1();
        // The strict decoding below rejects characters outside the Base64 alphabet, so line breaks
        // and blanks have to go first. Missing or empty text decodes to an empty array, not to
        // nullopt.
        text.replace("\r", "").replace("\n", "").replace(" ", "").replace("\t", "");
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }

    QString Utf16Text(const QString& name) const
    {
        const std::optional<QByteArray> bytes = Bytes(name);
        if (!bytes || bytes->size() % 2 != 0)
            Refuse("<" + name + "> must be UTF-16LE text in Base64");
        QString text(bytes->size() / 2, Qt::Uninitialized);
        // The low byte comes first: 1F 04 becomes 0x041F. The casts to quint8 keep a byte from
        // 0x80 up from being sign-extended and spoiling the high half.
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(quint16(quint8(bytes->at(2 * i)) | quint8(bytes->at(2 * i + 1)) << 8));
        return text;
    }

private:
    QHash<QString, const XmlElement*> values_;
};

namespace {
// Ignored means the header is not looked at, even a wrong one. With Optional it may be absent, but
// one that is present must be valid.
enum class HeaderUse { Ignored, Optional, Required };
struct OperationInfo {
    QStringList parameters;
    HeaderUse header;
};
}

static const QHash<QString, OperationInfo>& Contract()
{
    // Built once, on first use. The order of the parameter names matters, because Fields enforces
    // it.
    static const QHash<QString, OperationInfo> contract = {
        {"Hello", {{}, HeaderUse::Ignored}},
        {"Welcome", {{}, HeaderUse::Ignored}},
        {"ClientAuth", {{"serial", "login", "passwd"}, HeaderUse::Ignored}},
        {"UserList", {{"serial"}, HeaderUse::Required}},
        {"GetLastFirmwareVersion", {{}, HeaderUse::Optional}},
        {"GetLastFirmware", {{}, HeaderUse::Optional}},
        {"GetNews", {{}, HeaderUse::Ignored}},
        {"UploadNews", {{"f"}, HeaderUse::Ignored}},
        {"UploadFeedback", {{"flog", "frep"}, HeaderUse::Optional}},
        {"ProcessFile", {{"fileName", "Comment"}, HeaderUse::Required}},
        {"UploadFileChank", {{"chank"}, HeaderUse::Required}},
    };
    return contract;
}

static void WriteCard(SoapResponse& response, const QString& element, const Card& card)
{
    response.Begin(element);
    response.Int("ID", card.id);
    response.Text("Login", card.login);
    response.Text("Password", QString());  // a password never leaves the service
    response.Text("Name", card.name);
    response.Text("Serial", card.serial);
    response.Int("State", card.state);
    response.Bool("Owner", card.owner);
    response.End();
}

Operations::Operations(Model& model, Script& script, const QString& serviceNamespace)
    : model_(model), script_(script), ns_(serviceNamespace)
{
}

bool Operations::Knows(const QString& operation) const
{
    return Contract().contains(operation);
}

// Returns the login as the client typed it, not as the account spells it, so later comparisons
// have to ignore letter case. An empty result means that no header came and none was required.
QString Operations::Sender(const SoapCall& call, bool required) const
{
    if (!call.authHeader) {
        if (required)
            Refuse("The operation needs the AuthSoapHd header of the device's owner");
        return {};
    }
    const Fields header(*call.authHeader, ns_, {"Serial", "Login", "Password"});
    if (!model_.IsOwner(header.Text("Login"), header.Text("Password")))
        Refuse("AuthSoapHd: unknown owner or wrong password");
    return header.Text("Login");
}

// The id tells the client the outcome: 0 for a wrong login or password, -1 for an owner of other
// devices only, otherwise the person's own id. In the seeded model, "owner" with the default
// serial gets 1001, and with another serial -1.
Card Operations::Authorize(const QString& serial, const QString& login, const QString& password) const
{
    const std::optional<Account> account = model_.FindAccount(login, password);
    if (!account)
        return {0, {}, {}, {}, 0, false};  // wrong login or password
    const bool owner = account->devices.contains(serial);
    if (!owner && !account->devices.isEmpty())
        return {-1, {}, {}, {}, 0, false};  // an owner, but of other devices
    // The owner flag comes from the account's device list, not from card.owner. The state goes out
    // as stored, so a blocked card is reported with its state and not turned away here.
    for (const Card& card : model_.CardsOf(serial))
        if (card.id == account->id)
            return {card.id, card.login, card.name, card.serial, card.state, owner};
    // Reached when the device has no card with this account's id. A person who owns no device
    // still gets an active card, with an empty serial that shows it is not bound.
    return {account->id, account->login, account->name, owner ? serial : QString(), csActive, owner};
}

QByteArray Operations::Serve(const SoapCall& call)
{
    const QString name = call.operation.name;
    if (call.operation.ns != ns_ || !Knows(name))
        Refuse("Unknown operation <" + name + ">");
    const OperationInfo& info = Contract()[name];
    // Parameters are checked before the header, so a malformed call is refused before the
    // credentials are looked at.
    const Fields in(call.operation, ns_, info.parameters);
    const QString sender = info.header == HeaderUse::Ignored
                               ? QString()
                               : Sender(call, info.header == HeaderUse::Required);
    SoapResponse out(ns_, name);
    const QString result = name + "Result";

    if (name == "Hello") {
        out.Text(result, "Zorvel III: служба работает");
    } else if (name == "Welcome") {
        const Versions versions = model_.CurrentVersions();
        out.Begin(result);
        out.Text("WSVersion", versions.wsVersion);
        out.Text("ImageVersion", versions.imageVersion);
        out.Text("FirmwareVersion", versions.firmwareVersion);
        out.Text("SoftVersion", versions.softVersion);
        out.Bool("NewsReady", model_.NewsReady());
        out.End();
    } else if (name == "ClientAuth") {
        WriteCard(out, result, Authorize(in.Text("serial"), in.Text("login"), in.Text("passwd")));
    } else if (name == "UserList") {
        const QString serial = in.Text("serial");
        if (!model_.Owns(sender, serial))
            Refuse("The cards of device " + serial + " belong to another owner");
        out.Begin(result);
        for (const Card& card : model_.CardsOf(serial))
            WriteCard(out, "TUserCard", card);
        out.End();
    } else if (name == "GetLastFirmwareVersion") {
        const Versions versions = model_.CurrentVersions();
        out.Begin(result);
        out.Text("ImageVersion", versions.imageVersion);
        out.Text("FirmwareVersion", versions.firmwareVersion);
        out.End();
    } else if (name == "GetLastFirmware") {
        out.Text(result, model_.ReleaseText());
    } else if (name == "GetNews") {
        out.Text(result, model_.News());
    } else if (name == "UploadNews") {
        model_.AddSubmittedNews(in.Utf16Text("f"));
        out.Text(result, "OK");
    } else if (name == "UploadFeedback") {
        const Feedback feedback{sender, in.Utf16Text("flog"), in.Utf16Text("frep")};
        // Read once, so that the number answered and the decision to store agree even if another
        // thread changes the setting meanwhile. Both texts are decoded by now, so bad Base64 is a
        // fault whatever this number is.
        const int accepted = model_.FeedbackResult();
        if (accepted >= 0)
            model_.AddFeedback(feedback);
        out.Int(result, accepted);
    } else if (name == "ProcessFile") {
        out.Text(result, ProcessFile(sender, in.Text("fileName"), in.Utf16Text("Comment")));
    } else if (name == "UploadFileChank") {
        const XmlElement* record = in.Element("chank");
        // Fields lets a declared element be left out, so its presence has to be tested here.
        if (!record)
            Refuse("<chank> is missing");
        out.Text(result, UploadFileChank(sender, *record));
    }
    return out.Finish();
}

QString Operations::UploadFileChank(const QString& sender, const XmlElement& record)
{
    // Taken before the chunk is checked, so a chunk refused with a fault below still uses up one
    // scripted reply.
    const std::optional<QString> scripted = script_.NextChunkReply();
    const Fields fields(record, ns_, {"fileName", "MD5", "fileMD5", "fileSize", "start", "size", "base64"});
    Chunk chunk;
    chunk.fileName = fields.Text("fileName");
    chunk.md5 = fields.Text("MD5");
    chunk.fileMd5 = fields.Text("fileMD5");
    chunk.fileSize = fields.Int("fileSize");
    chunk.start = fields.Int("start");
    chunk.size = fields.Int("size");
    const std::optional<QByteArray> data = fields.Bytes("base64");
    // Invalid Base64 is no fault here: Accept sees the flag and answers ERR2, which asks for the
    // chunk again.
    chunk.decoded = data.has_value();
    chunk.data = data.value_or(QByteArray());
    // The Model builds a path from this name when it keeps files on disk, so the name must not be
    // able to lead to another folder.
    if (chunk.fileName.isEmpty() || chunk.fileName.contains('/') || chunk.fileName.contains('\\')
        || chunk.fileName == "." || chunk.fileName == "..")
        Refuse("<fileName> must be a plain file name");
    // The sum is taken in 64 bits because a start near 2147483647 plus the size would overflow an
    // int.
    if (chunk.fileSize < 0 || chunk.fileSize > MaxFileSize || chunk.start < 0 || chunk.size < 0
        || chunk.size > MaxChunkSize || qint64(chunk.start) + chunk.size > chunk.fileSize)
        Refuse("The chunk does not fit the file");

    QString reply;
    // A scripted ERR1 also drops what has gathered, so later chunks get ERR1 from Accept until the
    // client starts again at 0. With ERR2 or END the chunk is not stored and the assembly stays as
    // it was.
    if (scripted == "ERR1") {
        chunks_.Restart(sender, chunk.fileName);
        reply = *scripted;
    } else if (scripted == "ERR2" || scripted == "END") {
        reply = *scripted;
    } else {
        reply = chunks_.Accept(sender, chunk);
        // Other scripted replies change only the answer: Accept has already handled the chunk as
        // usual.
        if (scripted)
            reply = *scripted;
    }
    return reply;
}

QString Operations::ProcessFile(const QString& sender, const QString& fileName, const QString& comment)
{
    // Taken before the script is asked, so the upload is closed even when the reply is scripted;
    // the file then never reaches the Model.
    const ChunkAssembly::Outcome outcome = chunks_.Take(sender, fileName);
    if (const std::optional<QString> scripted = script_.NextProcessReply())
        return *scripted;
    QString reply;
    switch (outcome.state) {
    case ChunkAssembly::State::Complete:
        model_.AddReceivedFile({sender, fileName, outcome.data, comment, {}});
        reply = QString("OK файл %1 принят, %2 байт").arg(fileName).arg(outcome.data.size());
        break;
    case ChunkAssembly::State::Incomplete:
        // Take has already removed the partial file, so the client has to send it again from its
        // first byte.
        reply = QString("ERROR файл %1 получен не полностью: %2 из %3 байт")
                    .arg(fileName).arg(outcome.data.size()).arg(outcome.expectedSize);
        break;
    case ChunkAssembly::State::Unknown:
        reply = QString("ERROR файл %1 не получен").arg(fileName);
        break;
    }
    return reply;
}

}
