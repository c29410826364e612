#pragma once
// How long a long transfer still takes, from the rate measured so far: the read-out of the
// registrator at 115200 baud and the upload take minutes per measurement, an hour for a full
// device, and the owner wants to know whether to wait or come back.
#include <QElapsedTimer>
#include <QString>

class TTimeLeft {
public:
    // The text for a rate in bytes per second and what is left in bytes: "осталось около 12 мин",
    // "осталось около 1 ч 5 мин", "осталось меньше минуты"; empty while there is no rate yet.
    static QString Text(double bytesPerSecond, qint64 bytesLeft);

    // total: all the bytes the transfer is to move. The clock starts here.
    void Start(qint64 total);
    // bytes more have been moved.
    void Moved(qint64 bytes);
    // bytes less are to be moved than were counted at the start (a measurement that is kept
    // as it is); they do not count towards the rate.
    void Dropped(qint64 bytes);

    qint64 Total() const { return m_total; }
    qint64 Done() const { return m_moved + m_dropped; }
    // Text() for the rate measured since the start.
    QString Text() const;

private:
    QElapsedTimer m_clock;
    qint64 m_total = 0;
    qint64 m_moved = 0;
    qint64 m_dropped = 0;
};
