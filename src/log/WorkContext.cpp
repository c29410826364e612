/*
 * Holds a run's stop flag and callbacks; its scoped guards swap a value in and put the earlier one
 * back, so nested guards must end innermost first.
 */
#include "log/WorkContext.h"

#include <utility>

TWorkContext::TWorkContext(TEventLog& log) : m_log(log) {}

void TWorkContext::Progress(const TProgress& progress) const
{
    if (OnProgress)
        OnProgress(progress);
}

TWorkContext::TProgressTo::TProgressTo(TWorkContext& work, std::function<void(const TProgress&)> handler)
    : m_work(work), m_before(std::exchange(work.OnProgress, std::move(handler)))
{
}

TWorkContext::TProgressTo::~TProgressTo() { m_work.OnProgress = std::move(m_before); }

void TWorkContext::Pause() const
{
    if (OnPause)
        OnPause();
}

void TWorkContext::StopPoint() const
{
    if (Cancelled() && !UncuttableUnit())
        throw ECancelled();
}

TWorkContext::TUncuttable::TUncuttable(TWorkContext& work, const char* what)
    : m_work(work), m_outer(work.m_unit.exchange(what))
{
}

// An inner unit puts back the outer one's text, so StopPoint keeps holding off until the outermost
// ends.
TWorkContext::TUncuttable::~TUncuttable() { m_work.m_unit.store(m_outer); }

TWorkContext::TCuttable::TCuttable(TWorkContext& work, const char* what)
    : m_work(work), m_outer(work.m_cuttable.exchange(what))
{
    // Only the outermost guard reports: two nested ones give one true and one false.
    if (!m_outer && m_work.OnCuttable)
        m_work.OnCuttable(true);
}

TWorkContext::TCuttable::~TCuttable()
{
    m_work.m_cuttable.store(m_outer);
    if (!m_outer && m_work.OnCuttable)
        m_work.OnCuttable(false);
}
