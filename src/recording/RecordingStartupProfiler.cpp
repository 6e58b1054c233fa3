/*
 * Collects named moments of one recording start and turns them into a text report. Marks are
 * appended in the order they are made, and reportText walks them once, measuring each against the
 * one before and against the start. The first call of report closes the trace, prints the text and
 * appends it to the log; trouble with the log ends in a console line and never in an exception for
 * a failed write.
 */
#include "recording/RecordingStartupProfiler.h"

#include "platform/core/Console.h"
#include "platform/core/HostClock.h"
#include "platform/desktop/XdgPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

namespace qv {

RecordingStartupProfiler::RecordingStartupProfiler(std::string source)
    : m_source(std::move(source))
    , m_startedAt(now())
{
    mark("recordButtonClicked");
}

uint64_t RecordingStartupProfiler::now()
{
    return static_cast<uint64_t>(platform::HostClock::nowNanoseconds());
}

void RecordingStartupProfiler::mark(const std::string& name)
{
    m_events.push_back({ name, now() });
}

std::string RecordingStartupProfiler::eventLine(
    double deltaMs, double totalMs, const std::string& name)
{
    char text[64];
    // Only the numbers pass through the fixed buffer; the name is appended afterwards, so a long
    // one isn't cut. A delta of 12.34 appears as "+12.3", padded to seven characters.
    std::snprintf(text, sizeof text, "   %+7.1fms / %7.1fms  ", deltaMs, totalMs);
    return text + name;
}

std::string RecordingStartupProfiler::reportText(const std::string& source, uint64_t startedAt,
    const std::vector<Event>& events, int shareableContentLoads)
{
    std::string text = "⏱️ Recording startup timing [" + source + "]\n";
    text += "   X11 content loads: " + std::to_string(shareableContentLoads);
    uint64_t previous = startedAt;
    for (const auto& event : events) {
        // The unsigned difference is read as signed, so an event earlier than its predecessor
        // shows a small negative time instead of a huge one. Events 5 ms and 12 ms after the start
        // give +5.0 / 5.0 and +7.0 / 12.0.
        const double deltaMs
            = static_cast<double>(static_cast<int64_t>(event.time - previous)) / 1e6;
        const double totalMs
            = static_cast<double>(static_cast<int64_t>(event.time - startedAt)) / 1e6;
        previous = event.time;
        text += "\n" + eventLine(deltaMs, totalMs, event.name);
    }
    return text;
}

void RecordingStartupProfiler::report(const std::string& finalPhase)
{
    if (m_didReport)
        return;
    m_didReport = true;
    mark(finalPhase);
    const std::string text = reportText(m_source, m_startedAt, m_events, m_shareableContentLoads);
    platform::consoleLine(text);
    writeReportToDisk(text);
}

std::filesystem::path RecordingStartupProfiler::logFile()
{
    return platform::XdgPaths::logsDir() / "startup-timing.log";
}

void RecordingStartupProfiler::writeReportToDisk(const std::string& report)
{
    const auto file = logFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        platform::consoleLine("⚠️ Failed to write startup timing log: " + error.message());
        return;
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char date[40];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &utc);
    const std::string entry = "\n===== " + std::string(date) + " =====\n" + report + "\n";
    // Appending: an existing log keeps every earlier block.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << entry;
    // Flushed before the test, since a failed write may not show while the text is still buffered.
    // The test also catches a file that couldn't be opened.
    out.flush();
    if (!out)
        platform::consoleLine("⚠️ Failed to write startup timing log: "
            + std::string(std::strerror(errno ? errno : EIO)));
}

} // namespace qv
