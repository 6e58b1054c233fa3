#pragma once
// What the whole-job benchmarks share: running a tool such as ffmpeg to make a fixture or do the
// same job, waiting in the event loop for what the program under test posts back, and
// percentiles of the times they take.
// Thread: main (the event loop's).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace qv::bench {

// Runs args[0] with the rest as its arguments, its errors on ours; whether it ended well.
inline bool run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(args.front(), args.mid(1));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sleeps in the event loop until an event comes (what the model and the player post back are
// events), checking `done` after each; a tick every 50 ms bounds the wait for the timeout.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The value at fraction `p` (0…1) of the sorted values, the nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace qv::bench
