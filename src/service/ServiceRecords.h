#pragma once
// The records that the service's answers carry, taken from the result element of each response.
// A result that does not fit the contract raises ESoapError.
#include "ServiceTypes.h"
#include "SoapEnvelope.h"

TWelcome ReadWelcomeResult(const TSoapNode& result);
TUserCard ReadClientAuthResult(const TSoapNode& result);
QVector<TUserCard> ReadUserListResult(const TSoapNode& result);
TVersion ReadLastFirmwareVersionResult(const TSoapNode& result);
int ReadUploadFeedbackResult(const TSoapNode& result);
