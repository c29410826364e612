#pragma once
// The records that the web service and the client exchange, field for field in the order the
// service's description declares them.
#include <QString>
#include <QVector>

struct TWelcome {
    QString WSVersion;
    QString ImageVersion;
    QString FirmwareVersion;
    QString SoftVersion;
    bool NewsReady = false;
};

struct TUserCard {
    int ID = 0;
    QString Login;
    QString Password;
    QString Name;
    QString Serial;
    int State = 0;
    bool Owner = false;
};

struct TVersion {
    QString ImageVersion;
    QString FirmwareVersion;
};

// One piece of an uploaded file.
struct TChank {
    QString fileName;
    QString MD5;
    QString fileMD5;
    int fileSize = 0;
    int start = 0;
    int size = 0;
    QString base64;
};

// The owner's credentials, carried in the SOAP header of the calls that need them.
struct AuthSoapHd {
    QString Serial;
    QString Login;
    QString Password;
};
