#pragma once
// One countdown before a recording starts: the seconds still to count and how it ended. The
// coordinator counts it down with the named timer "recording.countdown"; the start awaits
// ended(). It ends once: counted out, cancelled with the preparation, or left behind by a
// coordinator that went away.
// Thread: main.

#include <QFuture>
#include <QPromise>

namespace qv {

class RecordingCountdown {
public:
    enum class Outcome { running, finished, cancelled, ownerGone };

    explicit RecordingCountdown(int seconds)
        : remaining(seconds)
    {
        m_promise.start();
        m_ended = m_promise.future();
    }
    ~RecordingCountdown()
    {
        if (m_outcome == Outcome::running)
            end(Outcome::ownerGone);
    }
    RecordingCountdown(const RecordingCountdown&) = delete;
    RecordingCountdown& operator=(const RecordingCountdown&) = delete;

    QFuture<void> ended() const { return m_ended; }
    Outcome outcome() const { return m_outcome; }
    // The first call decides the outcome and wakes the start; later calls do nothing.
    void end(Outcome outcome)
    {
        if (m_outcome != Outcome::running)
            return;
        m_outcome = outcome;
        m_promise.finish();
    }

    int remaining;

private:
    QPromise<void> m_promise;
    QFuture<void> m_ended;
    Outcome m_outcome = Outcome::running;
};

} // namespace qv
