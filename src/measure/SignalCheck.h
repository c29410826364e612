#pragma once
// The judgement of a measurement's signal before it is stored.
#include <QByteArray>
#include <QtGlobal>

// samples: 16-bit little-endian values, channel 1 and channel 2 alternating. Returns msNoisy
// when both channels are clipped (more than 1 % of the frames above 4080, or more than 1 % below
// 16), else msNoSignal when channel 1 spans less than 100, else msNew.
quint16 JudgeSignal(const QByteArray& samples);
