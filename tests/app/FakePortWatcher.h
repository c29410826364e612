#pragma once
#include "PortWatcher.h"

// Port notices on demand, where no udev daemon runs.
class TFakePortWatcher : public TPortWatcher {
    Q_OBJECT
public:
    void Plug(const QString& port) { emit Arrived(port); }
    void Unplug(const QString& port) { emit Removed(port); }
};
