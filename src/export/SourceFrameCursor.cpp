/*
 * Holds the frame to show and one frame of look-ahead, because a frame's turn ends only when the
 * next one's time is reached. frameAt first repositions the reader if needed, then fills the
 * look-ahead and moves frames along until it lies after t.
 */
#include "export/SourceFrameCursor.h"

namespace qv {

namespace {

constexpr double kSlack = 1e-3; // a timestamp rounded to its time base still counts
constexpr double kFarAhead = 2.0; // seconds: seek rather than decode through

} // namespace

SourceFrameCursor::SourceFrameCursor(std::unique_ptr<platform::AssetVideoReader> reader, double end)
    : m_reader(std::move(reader))
    , m_end(end)
{
}

std::shared_ptr<const platform::YuvFrame> SourceFrameCursor::frameAt(double t)
{
    // Written as a negation so that a NaN time gives no frame either.
    if (!(t < m_end))
        return nullptr;
    const bool back = m_current && t + kSlack < m_current->time;
    const bool far = m_next && t > m_next->time + kFarAhead;
    // A first request at 1.5 s decodes from the start; one at 5 s seeks.
    if (back || far || (!m_started && t > kFarAhead)) {
        m_current.reset();
        m_next.reset();
        m_ended = !m_reader->seek(t);
        if (!m_ended)
            m_started = true;
    }
    if (!m_started) {
        m_started = true;
        m_next = m_reader->next();
        m_ended = !m_next;
    }
    if (!m_next && !m_ended) {
        m_next = m_reader->next();
        m_ended = !m_next;
    }
    while (m_next && m_next->time <= t + kSlack) {
        m_current = std::move(m_next);
        m_next = m_reader->next();
        if (!m_next)
            m_ended = true;
    }
    if (m_current && m_current->time <= t + kSlack)
        return m_current->picture;
    return nullptr;
}

} // namespace qv
