#pragma once
// The timing of one attempt to start a recording, from the click on Record to the recording
// really running: named phases marked on the monotonic clock, how often the shareable content
// had to be loaded, and at the end one report printed to the console and appended to the log
// file "startup-timing.log" in the application's log folder ($XDG_STATE_HOME/quorvantelis).
// A trace reports at most once. The report is a diagnostic: a failure to write it only prints a
// warning.
// Thread: main (the coordinator's).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

class RecordingStartupProfiler {
public:
    struct Event {
        std::string name;
        uint64_t time = 0; // monotonic nanoseconds
    };

    // Begins the trace now and marks "recordButtonClicked".
    explicit RecordingStartupProfiler(std::string source);

    void mark(const std::string& name);
    void incrementShareableContentLoads() { ++m_shareableContentLoads; }
    // Marks the final phase, prints the report and appends it to the log; only the first call.
    void report(const std::string& finalPhase);

    const std::string& source() const { return m_source; }
    const std::vector<Event>& events() const { return m_events; }
    int shareableContentLoads() const { return m_shareableContentLoads; }
    bool didReport() const { return m_didReport; }

    // The report text of these events (no trailing line break).
    static std::string reportText(const std::string& source, uint64_t startedAt,
        const std::vector<Event>& events, int shareableContentLoads);
    // One event's line: "   %+7.1fms / %7.1fms  %s".
    static std::string eventLine(double deltaMs, double totalMs, const std::string& name);
    // Appends "\n===== <UTC date> =====\n<report>\n" to the log, creating its folders.
    static void writeReportToDisk(const std::string& report);
    static std::filesystem::path logFile();
    // The monotonic clock in nanoseconds.
    static uint64_t now();

private:
    std::string m_source;
    uint64_t m_startedAt;
    std::vector<Event> m_events;
    int m_shareableContentLoads = 0;
    bool m_didReport = false;
};

} // namespace qv
