#pragma once
// Paces one direction of a serial line: a byte is through only after its bits have been sent.
#include <algorithm>
#include <chrono>

namespace RegSim {
class LinePacer {
public:
    using Clock = std::chrono::steady_clock;
    // 115200 baud, 8N1: ten bits a byte.
    static constexpr int BYTES_PER_SECOND = 115200 / 10;

    explicit LinePacer(int bytesPerSecond = BYTES_PER_SECOND)
        : perByte_(std::chrono::nanoseconds(1000000000LL / bytesPerSecond)) {}
    // The moment the given bytes, sent after everything reserved before, have gone through.
    Clock::time_point Reserve(long long bytes) { return Reserve(bytes, Clock::now()); }
    // The same for bytes that cannot start before the given moment.
    Clock::time_point Reserve(long long bytes, Clock::time_point earliest)
    {
        free_ = std::max(earliest, free_) + bytes * perByte_;
        return free_;
    }
    // The moment the given bytes have gone through when they follow the bytes reserved before
    // without a pause: a sender with more bytes queued keeps the line busy, however late it
    // wakes up to hand them over.
    Clock::time_point Continue(long long bytes)
    {
        free_ += bytes * perByte_;
        return free_;
    }

private:
    std::chrono::nanoseconds perByte_;
    Clock::time_point free_{};
};
}
