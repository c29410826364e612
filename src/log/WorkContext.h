#pragma once
// What every piece of long work is given, in the window and in the command-line tool alike: the
// event log its rows go to, where its progress goes, the pause it makes between pieces, and the
// owner's request to stop. The work stops only at its safe points (StopPoint), after a whole
// block, chunk or file, and never inside an uncuttable unit, so what it leaves behind is what the
// last complete piece left.
#include "platform/Exception.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

class TEventLog;

class TWorkContext {
public:
    // The log must outlive the context.
    explicit TWorkContext(TEventLog& log);
    TWorkContext(const TWorkContext&) = delete;
    TWorkContext& operator=(const TWorkContext&) = delete;

    TEventLog& Log() const { return m_log; }

    // How far the work has come: done of total, counted in unit ("байт", "карта"), what it does
    // now, and the time it still takes as the owner reads it (empty while it is not known).
    struct TProgress {
        qint64 Done = 0;
        qint64 Total = 0;
        QString Unit;
        QString Text;
        QString TimeLeft;
    };
    std::function<void(const TProgress&)> OnProgress;
    void Progress(const TProgress& progress) const;
    // The progress goes to handler for as long as one lives, then to where it went before.
    class TProgressTo {
    public:
        TProgressTo(TWorkContext& work, std::function<void(const TProgress&)> handler);
        ~TProgressTo();
        TProgressTo(const TProgressTo&) = delete;
        TProgressTo& operator=(const TProgressTo&) = delete;

    private:
        TWorkContext& m_work;
        std::function<void(const TProgress&)> m_before;
    };

    // Between the pieces of long work (a device block, a chunk, an image block): where tests and
    // benchmarks look at the work under way, which waits for them meanwhile.
    std::function<void()> OnPause;
    void Pause() const;

    // Asks the work to stop at its next safe point. Safe to call from a signal handler and from
    // any thread.
    void Cancel() noexcept { m_cancelled.store(true); }
    bool Cancelled() const noexcept { return m_cancelled.load(); }
    // A safe point: throws ECancelled once the work was asked to stop, unless an uncuttable unit
    // is under way.
    void StopPoint() const;

    // Work that must finish once begun (the memory erase with the card write, the clock write, the
    // programmer, the flash image's blocks): no stop is taken while one lives, and a close waits
    // for it. What is the text shown meanwhile, a literal in UTF-8, so that a signal handler can
    // write it as it is.
    class TUncuttable {
    public:
        TUncuttable(TWorkContext& work, const char* what);
        ~TUncuttable();
        TUncuttable(const TUncuttable&) = delete;
        TUncuttable& operator=(const TUncuttable&) = delete;

    private:
        TWorkContext& m_work;
        const char* m_outer;
    };
    // What the uncuttable unit under way writes; null when none is.
    const char* UncuttableUnit() const noexcept { return m_unit.load(); }

    // Work that the owner may stop (the read-out, the upload) is under way while one lives: the
    // window offers "Прервать" and asks before it closes. What names the work as the question
    // "Прервать <what> и закрыть программу?" takes it ("чтение измерений").
    class TCuttable {
    public:
        TCuttable(TWorkContext& work, const char* what);
        ~TCuttable();
        TCuttable(const TCuttable&) = delete;
        TCuttable& operator=(const TCuttable&) = delete;

    private:
        TWorkContext& m_work;
        const char* m_outer;
    };
    // What the work the owner may stop is; null when none is under way.
    const char* CuttableWork() const noexcept { return m_cuttable.load(); }
    // Called when work that may be stopped begins (true) and ends (false).
    std::function<void(bool)> OnCuttable;

    // A new piece of work begins: a stop asked of the one before is forgotten.
    void Renew() noexcept { m_cancelled.store(false); }

private:
    TEventLog& m_log;
    std::atomic<bool> m_cancelled{false};
    std::atomic<const char*> m_unit{nullptr};
    std::atomic<const char*> m_cuttable{nullptr};
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
                  "a signal handler reads and sets these");
};
