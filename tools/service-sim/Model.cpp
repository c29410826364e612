/*
 * Keeps the service's state behind one mutex and builds the default release text. Getters return
 * copies made under the lock and setters replace a whole field, so a getter followed by a setter
 * is not one atomic step: a change another thread makes in between is lost. The mutex is not
 * recursive, so a method holding it must not call another that locks. The functions after the
 * class methods touch no shared state; they turn version strings into the text of an update.
 */
#include "Model.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QStringList>

namespace ServSim {

Model::Model()
{
    Seed(DefaultSerial);
}

// filesFolder_ alone keeps its value, so files accepted after a reseed still go to the same
// folder. Their numbers start from 01 again because files_ is emptied, and a file with the same
// number and name is overwritten.
void Model::Seed(const QString& deviceSerial)
{
    QMutexLocker lock(&mutex_);
    // Only the first account has a device, which is what makes it an owner for IsOwner. The second
    // can log in but owns nothing.
    accounts_ = {
        {1001, "owner", "secret", "Смирнов Алексей Петрович", {deviceSerial}},
        {1002, "ПЕТРОВА", "petrova7", "Петрова Мария Ивановна", {}},
    };
    // Card ids 1001 and 1002 match the account ids above, and Operations::Authorize joins the two
    // by id. The other three cards have no account.
    cards_ = {
        {1001, "owner", "Смирнов Алексей Петрович", deviceSerial, csActive, true},
        {1002, "ПЕТРОВА", "Петрова Мария Ивановна", deviceSerial, csActive, false},
        {1003, "КУЗНЕЦОВ", "Кузнецов Игорь Сергеевич", deviceSerial, csBlocked, false},
        {1004, "СОКОЛОВА", "Соколова Анна Викторовна", deviceSerial, csDeleted, false},
        {1005, "ВАСИЛЬЕВ", "Васильев Дмитрий Олегович", deviceSerial, csActive, false},
    };
    news_ = "<b>Вышла прошивка 3.2</b><br>"
            "Прибор точнее измеряет сигнал при низком заряде батареи.<br>"
            "Подробности на <a href=\"https://zorvel3.ru/news/32\">сайте проекта</a>.";
    newsReady_ = true;
    versions_ = {DefaultWSVersion, "2.5", "3.2", "1.0.4"};
    // Needs versions_ to be set first. The text is built once: a later SetVersions does not change
    // it, so SetReleaseText has to follow if the two are to agree.
    releaseText_ = DefaultReleaseText(versions_.imageVersion, versions_.firmwareVersion);
    feedbackResult_ = 1;
    files_.clear();
    feedbacks_.clear();
    submittedNews_.clear();
}

QList<Account> Model::Accounts() const { return Read(accounts_); }

void Model::SetAccounts(const QList<Account>& accounts) { Write(accounts_, accounts); }

QList<Card> Model::Cards() const { return Read(cards_); }

void Model::SetCards(const QList<Card>& cards) { Write(cards_, cards); }

QList<Card> Model::CardsOf(const QString& serial) const
{
    QMutexLocker lock(&mutex_);
    QList<Card> bound;
    // Blocked and deleted cards are returned too; the caller gets their state and decides. The
    // serial is compared with letter case.
    for (const Card& card : cards_)
        if (card.serial == serial)
            bound.append(card);
    return bound;
}

std::optional<Account> Model::FindAccount(const QString& login, const QString& password) const
{
    QMutexLocker lock(&mutex_);
    // The program sends logins in upper case; an account without a password admits nobody.
    for (const Account& account : accounts_)
        if (!account.password.isEmpty() && account.password == password
            && account.login.compare(login, Qt::CaseInsensitive) == 0)
            return account;
    return std::nullopt;
}

bool Model::IsOwner(const QString& login, const QString& password) const
{
    // FindAccount takes and releases the lock itself, so it must not be held here; the test below
    // works on the returned copy.
    const std::optional<Account> account = FindAccount(login, password);
    return account && !account->devices.isEmpty();
}

// Checks no password: the login has to be verified beforehand, as Operations does through Sender.
bool Model::Owns(const QString& login, const QString& serial) const
{
    QMutexLocker lock(&mutex_);
    for (const Account& account : accounts_)
        if (account.login.compare(login, Qt::CaseInsensitive) == 0 && account.devices.contains(serial))
            return true;
    return false;
}

QString Model::News() const { return Read(news_); }

void Model::SetNews(const QString& html) { Write(news_, html); }

bool Model::NewsReady() const { return Read(newsReady_); }

void Model::SetNewsReady(bool ready) { Write(newsReady_, ready); }

Versions Model::CurrentVersions() const { return Read(versions_); }

void Model::SetVersions(const Versions& versions) { Write(versions_, versions); }

QString Model::ReleaseText() const { return Read(releaseText_); }

void Model::SetReleaseText(const QString& text) { Write(releaseText_, text); }

int Model::FeedbackResult() const { return Read(feedbackResult_); }

void Model::SetFeedbackResult(int result) { Write(feedbackResult_, result); }

void Model::AddReceivedFile(const ReceivedFile& file)
{
    QMutexLocker lock(&mutex_);
    files_.append(file);
    if (filesFolder_.isEmpty())
        return;
    ReceivedFile& kept = files_.last();
    // The file is already in the list, so the first one gets 01: "a.bin" becomes "01-a.bin". Two
    // digits are a minimum width, and the hundredth file gets 100.
    const QString name = QStringLiteral("%1-%2").arg(files_.size(), 2, 10, QLatin1Char('0')).arg(file.fileName);
    QFile disk(QDir(filesFolder_).filePath(name));
    // The bytes in memory are dropped only after the whole write and the flush have succeeded;
    // after a failure path stays as it came and data remains. The lock is held throughout, so
    // other threads wait for the disk.
    if (disk.open(QIODevice::WriteOnly) && disk.write(file.data) == file.data.size() && disk.flush()) {
        kept.path = disk.fileName();
        kept.data.clear();
    }
}

void Model::StoreReceivedFilesIn(const QString& folder) { Write(filesFolder_, folder); }

QList<ReceivedFile> Model::ReceivedFiles() const { return Read(files_); }

void Model::AddFeedback(const Feedback& feedback)
{
    QMutexLocker lock(&mutex_);
    feedbacks_.append(feedback);
}

QList<Feedback> Model::Feedbacks() const { return Read(feedbacks_); }

void Model::AddSubmittedNews(const QString& html)
{
    QMutexLocker lock(&mutex_);
    submittedNews_.append(html);
}

QList<QString> Model::SubmittedNews() const { return Read(submittedNews_); }

// "2.5" as the device stores it: minor byte first, then major.
static QString VersionWordHex(const QString& version)
{
    const QStringList parts = version.split('.');
    bool majorOk = false, minorOk = false;
    const int major = parts.value(0).toInt(&majorOk);
    const int minor = parts.value(1).toInt(&minorOk);
    // "2.5" gives "0502", while "1.0.4" or "2" gives an empty string, on which callers leave the
    // stamp out. value() returns an empty string for a missing part, so the reads above cannot run
    // past the list.
    if (parts.size() != 2 || !majorOk || !minorOk)
        return {};
    return QString::asprintf("%02X%02X", minor & 0xFF, major & 0xFF);
}

static QString HexBytes(const QByteArray& bytes, const QString& separator)
{
    QStringList hex;
    // The unsigned type matters: a signed char of 0xFF would reach the format as -1 and print as
    // FFFFFFFF.
    for (unsigned char byte : bytes)
        hex.append(QString::asprintf("%02X", byte));
    return hex.join(separator);
}

QString DefaultReleaseText(const QString& imageVersion, const QString& firmwareVersion)
{
    QStringList lines;
    lines << "[IMAGE]"
          << "VERSION=" + imageVersion
          << "; image " + imageVersion + ": version stamp and the picture shown when recording stops";
    // P_STOP: a 128 x 64 picture with a frame round its edge.
    QByteArray picture(1024, '\0');
    // A row is 16 bytes, 128 pixels of one bit, and 64 rows make 1024. Bytes 0 to 15 and 1008 to
    // 1023 are the full top and bottom rows; between them only the outermost bit of a row's first
    // and last byte is set.
    for (int i = 0; i < 1024; ++i)
        picture[i] = char((i < 16 || i >= 1008) ? 0xFF : (i % 16 == 0 ? 0x80 : (i % 16 == 15 ? 0x01 : 0x00)));
    lines << "65536,1024=" + HexBytes(picture, "");
    // The version stamp comes last, so that a device that takes the lines in order and is cut
    // off on the way never carries the new version over an old picture.
    const QString stamp = VersionWordHex(imageVersion);
    if (!stamp.isEmpty())
        lines << "13312,2=" + stamp;  // FL_VERSION
    lines << "[COMMANDS]"
          << "ALARM=CLEAR"
          << "SETTIME=NOW"
          << "[FIRMWARE]"
          << "VERSION=" + firmwareVersion;
    // A short program with its reset vector, in TI-TXT form.
    QByteArray code;
    // A fixed formula, so equal versions give equal text on each run: the bytes begin 31, 56, 7B.
    for (int i = 0; i < 48; ++i)
        code.append(char((i * 37 + 0x31) & 0xFF));
    // The firmware's version word, where the registrator's bootloader takes it from.
    const QString firmwareStamp = VersionWordHex(firmwareVersion);
    // The word is split into two bytes: "3.2" gives "02 03".
    if (!firmwareStamp.isEmpty())
        lines << "@1000" << firmwareStamp.left(2) + " " + firmwareStamp.mid(2);
    lines << "@F000";
    // 48 bytes make three lines of 16, the last with no separator at its end.
    for (int i = 0; i < code.size(); i += 16)
        lines << HexBytes(code.mid(i, 16), " ");
    // The vector is stored low byte first, so 00 F0 points to 0xF000, where the code above begins.
    // The q line ends TI-TXT data.
    lines << "@FFFE"
          << "00 F0"
          << "q";
    return lines.join("\r\n") + "\r\n";
}

QString PaddedReleaseText(const QString& imageVersion, const QString& firmwareVersion, int length)
{
    QString text = DefaultReleaseText(imageVersion, firmwareVersion);
    // Must match the first two lines of DefaultReleaseText character for character, since only its
    // length is used to find the place for the comment.
    const QString head = "[IMAGE]\r\nVERSION=" + imageVersion + "\r\n";
    const QString comment = "; ";
    const QString lineEnd = "\r\n";
    // The comment costs four characters besides its filling: for a release of 5000 and a length of
    // 6000, 996 are filled in. When length leaves no room, the filling is empty and the text still
    // grows by four.
    const int fill = qMax(0, length - int(text.size()) - int(comment.size() + lineEnd.size()));
    text.insert(int(head.size()), comment + QString(fill, QLatin1Char('x')) + lineEnd);
    return text;
}

}
