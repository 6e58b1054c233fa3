#pragma once
// Audio-only packages made by the ffmpeg program for the audio player's tests: a folder
// "<name>.qma" with "sys.m4a" and "mic.m4a" (AAC, 48 kHz, both channels alike, each a sine of a
// known frequency, length and amplitude) and "info.json"; and a sink for the players to play
// into that no other test program hears.

#include "AudioFileFixtures.h"
#include "model/AudioPackageInfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qv::test {

// "<name>.qma" in `dir` with both tracks and "info.json"; empty on failure.
inline std::filesystem::path makePackage(const std::filesystem::path& dir, const std::string& name,
    const SineTrack& system, const SineTrack& microphone, const AudioPackageInfo& info = {})
{
    const auto package = dir / (name + ".qma");
    std::filesystem::create_directories(package);
    if (!makeSineTrack(package / "sys.m4a", system)
        || !makeSineTrack(package / "mic.m4a", microphone))
        return {};
    std::ofstream(package / "info.json") << info.encode();
    return package;
}

// A null sink of this program's own in 32-bit float at 48 kHz (nothing is converted or clipped
// on the way to its monitor), made the output of every player here through PULSE_SINK.
class PrivateSink {
public:
    explicit PrivateSink(const std::string& tag)
        : m_name("qvtest_" + tag + "_" + std::to_string(::getpid()))
    {
        auto r = runProgram({ "pactl", "load-module", "module-null-sink", "sink_name=" + m_name,
            "format=float32le", "rate=48000", "channels=2" });
        if (r.exitCode == 0)
            m_module = r.output.substr(0, r.output.find_first_of("\r\n"));
        ::setenv("PULSE_SINK", m_name.c_str(), 1);
    }
    ~PrivateSink()
    {
        if (!m_module.empty())
            runProgram({ "pactl", "unload-module", m_module });
    }
    bool isLoaded() const { return !m_module.empty(); }
    const std::string& name() const { return m_name; }
    std::string monitor() const { return m_name + ".monitor"; }

private:
    std::string m_name;
    std::string m_module;
};

} // namespace qv::test
