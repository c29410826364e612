#pragma once
// A small picture of a measurement's two channels, made from the samples as they are read, so
// that the report can show the owner what was recorded: a stretch of two seconds, where single
// beats can be told apart. A measurement rated flat or clipped is shown at its worst stretch,
// where the reason for the rating is seen; any other at its middle.
#include <QByteArray>
#include <QtGlobal>

namespace SignalSketch {

// Columns of the sketch, and the frames (1000 a second) of a worst stretch.
constexpr int Columns = 100;
constexpr qint64 StretchFrames = 2000;

struct TStretch {
    qint64 From = 0;
    qint64 Frames = 0;
};

// The frames drawn: a stretch of StretchFrames (all of them when there are no more), for state
// msNoSignal the one where channel 1 varies least, for msNoisy the one with the most clipped
// values, else the middle one.
TStretch Shown(const QByteArray& samples, quint16 state);

// samples as JudgeSignal takes them. Per column four bytes: the lowest and highest value of
// channel 1, then of channel 2, each of the 12 bits scaled to 8; empty without samples.
QByteArray Make(const QByteArray& samples, quint16 state);

}
