#pragma once
// zorvel3-tool device cards: the device's cards as the card reconciliation step reads them.
#include <QTextStream>

class TDevice;

void PrintCards(TDevice& device, QTextStream& out);
