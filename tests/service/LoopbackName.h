#pragma once
// A name of this computer, other than "localhost", that leads to 127.0.0.1: an address that is
// not the loopback address by its text, yet reaches the local service. Empty without one.
#include <QString>

QString OwnLoopbackName();
