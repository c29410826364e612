#pragma once
// Two-channel heart signal as the registrator records it: 1000 frames a second, 12-bit
// samples around the middle of the converter's range, channel 1 and channel 2 interleaved.
#include <QVector>

namespace RegSim {
struct EcgShape {
    int seconds = 375;
    double heartRate = 72;      // beats per minute
    double gain = 1.0;          // 1: the R wave rises about 700 counts over the baseline
    double artefact = 0.0;      // amplitude of slow electrode-motion swings, in counts
    double noise = 5.0;         // peak white noise, in counts
    bool leadsOff = false;      // no heart signal: electrodes not on the skin
    unsigned seed = 1;
};

// Frames: whole 512-byte blocks of the given duration (128 frames a block).
QVector<quint16> GenerateEcg(const EcgShape& shape);
}
