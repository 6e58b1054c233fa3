#pragma once
// A sine source of its own on the test PulseAudio server, loaded for one test and unloaded at
// the end (or earlier, to pull it away mid-capture). Tests that time or remove a source use
// one of these so parallel tests keep the shared qvsine untouched. module-sine-source writes
// a sine of amplitude 0.5, mono, and describes itself as "Sine source at <frequency> Hz".

#include "TestSupport.h"

#include <string>
#include <unistd.h>

namespace qv::test {

class PulseTestSource {
public:
    PulseTestSource(const std::string& tag, int frequency, int rate = 44100)
        : m_name("qvtest_" + tag + "_" + std::to_string(::getpid()))
    {
        auto r = runProgram({ "pactl", "load-module", "module-sine-source", "source_name=" + m_name,
            "frequency=" + std::to_string(frequency), "rate=" + std::to_string(rate) });
        if (r.exitCode == 0)
            m_module = r.output.substr(0, r.output.find_first_of("\r\n"));
    }
    ~PulseTestSource() { unload(); }
    PulseTestSource(const PulseTestSource&) = delete;
    PulseTestSource& operator=(const PulseTestSource&) = delete;

    bool isLoaded() const { return !m_module.empty(); }
    const std::string& name() const { return m_name; }
    bool unload()
    {
        if (m_module.empty())
            return false;
        bool ok = runProgram({ "pactl", "unload-module", m_module }).exitCode == 0;
        m_module.clear();
        return ok;
    }

private:
    std::string m_name;
    std::string m_module;
};

} // namespace qv::test
