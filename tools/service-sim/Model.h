#pragma once
// What the local service knows: the people and cards bound to devices, the news, the current
// release, and what clients have sent it. Every member is safe to call from any thread.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace ServSim {

// Server card states as the program reads them.
enum CardState { csActive = 21, csBlocked = 22, csDeleted = 23 };

// A person who can log in; owners have the serial numbers of their devices.
struct Account {
    int id = 0;
    QString login;
    QString password;
    QString name;
    QList<QString> devices;
};

// One card bound to a device: the fields of the TUserCard record but the password.
struct Card {
    int id = 0;
    QString login;   // the card's name on the device
    QString name;
    QString serial;  // the device the card is bound to
    int state = csActive;
    bool owner = false;
};

struct Versions {
    QString wsVersion;
    QString imageVersion;
    QString firmwareVersion;
    QString softVersion;
};

// A file that ProcessFile accepted.
struct ReceivedFile {
    QString owner;
    QString fileName;
    QByteArray data;        // empty when the file is kept on disk
    QString comment;
    QString path;           // where the file is kept on disk; empty: in data
};

struct Feedback {
    QString sender;  // empty when the message came without the owner's header
    QString log;
    QString report;
};

class Model {
public:
    static constexpr const char* DefaultSerial = "Z3A00017";
    static constexpr const char* DefaultWSVersion = "1.6";

    // Seeded with the default model for a device of serial DefaultSerial.
    Model();

    // Back to the default model, its cards bound to the device of the given serial.
    void Seed(const QString& deviceSerial);

    QList<Account> Accounts() const;
    void SetAccounts(const QList<Account>& accounts);
    QList<Card> Cards() const;
    void SetCards(const QList<Card>& cards);
    // The cards bound to the device, in the order the service lists them.
    QList<Card> CardsOf(const QString& serial) const;
    // The account whose login (any letter case) and password match, if any.
    std::optional<Account> FindAccount(const QString& login, const QString& password) const;
    // Whether login and password are those of the owner of some device.
    bool IsOwner(const QString& login, const QString& password) const;
    bool Owns(const QString& login, const QString& serial) const;

    QString News() const;
    void SetNews(const QString& html);
    bool NewsReady() const;
    void SetNewsReady(bool ready);

    Versions CurrentVersions() const;
    void SetVersions(const Versions& versions);
    QString ReleaseText() const;
    void SetReleaseText(const QString& text);

    // UploadFeedback answers this number for every message it stores (below 0: refused).
    int FeedbackResult() const;
    void SetFeedbackResult(int result);

    // Kept in memory, or on disk once StoreReceivedFilesIn named a folder.
    void AddReceivedFile(const ReceivedFile& file);
    // Files accepted from now on go into folder as NN-fileName (NN counting every file accepted,
    // from 01) instead of memory: long runs keep the service's memory flat. A file that cannot be
    // written there stays in memory.
    void StoreReceivedFilesIn(const QString& folder);
    QList<ReceivedFile> ReceivedFiles() const;
    void AddFeedback(const Feedback& feedback);
    QList<Feedback> Feedbacks() const;
    // News offered through UploadNews; kept aside, never published by itself.
    void AddSubmittedNews(const QString& html);
    QList<QString> SubmittedNews() const;

private:
    // Each field is read and written whole under the lock: the service's thread and the test's
    // thread share the model.
    template <class T>
    T Read(const T& field) const
    {
        QMutexLocker lock(&mutex_);
        return field;
    }
    template <class T>
    void Write(T& field, const T& value)
    {
        QMutexLocker lock(&mutex_);
        field = value;
    }

    mutable QMutex mutex_;
    QList<Account> accounts_;
    QList<Card> cards_;
    QString news_;
    bool newsReady_ = true;
    Versions versions_;
    QString releaseText_;
    int feedbackResult_ = 1;
    QList<ReceivedFile> files_;
    QString filesFolder_;
    QList<Feedback> feedbacks_;
    QList<QString> submittedNews_;
};

// A small release of the given versions: a flash image that stamps its own version and
// redraws one display picture, two harmless maintenance commands, and a firmware in TI-TXT form
// that carries its version word at 0x1000.
QString DefaultReleaseText(const QString& imageVersion, const QString& firmwareVersion);
// The same release made up to length characters by one comment line in its image section, for
// a release larger than a client takes; no shorter than the release itself.
QString PaddedReleaseText(const QString& imageVersion, const QString& firmwareVersion, int length);

}
