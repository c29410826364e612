#pragma once
// The eleven operations of the service contract, served from the model. Used by the server's
// thread only.
#include "ChunkAssembly.h"
#include "Model.h"
#include "SoapMessage.h"

#include <QByteArray>
#include <QString>

namespace ServSim {

class Script;

class Operations {
public:
    Operations(Model& model, Script& script, const QString& serviceNamespace);

    // Whether the contract has an operation of that name.
    bool Knows(const QString& operation) const;
    // The response envelope of the call; throws SoapFault when the call is refused.
    QByteArray Serve(const SoapCall& call);

private:
    QString Sender(const SoapCall& call, bool required) const;
    // The TUserCard that ClientAuth answers: ID 0 for a wrong login or password, -1 for an
    // owner of other devices, Owner false for a person who owns no device.
    Card Authorize(const QString& serial, const QString& login, const QString& password) const;
    // The replies to a chunk and to the request to process the file.
    QString UploadFileChank(const QString& sender, const XmlElement& record);
    QString ProcessFile(const QString& sender, const QString& fileName, const QString& comment);

    Model& model_;
    Script& script_;
    QString ns_;
    ChunkAssembly chunks_;
};

}
