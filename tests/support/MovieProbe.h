#pragma once
// ffprobe's view of a written movie as JSON (through probeJson) and the reads the tests make of
// it: the streams of a kind, numbers that ffprobe gives as text, and the times of the video's
// packets.

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// Streams and format; null when ffprobe could not read the file. `countFrames` adds
// nb_read_frames to each stream.
inline nlohmann::json probeMovie(const std::filesystem::path& file, bool countFrames = false)
{
    const auto text = probeJson(file, countFrames);
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

// The streams of `type` ("video", "audio"), in file order.
inline std::vector<nlohmann::json> streamsOf(const nlohmann::json& probe, const std::string& type)
{
    std::vector<nlohmann::json> found;
    if (probe.contains("streams"))
        for (const auto& stream : probe["streams"])
            if (stream["codec_type"] == type)
                found.push_back(stream);
    return found;
}

// The `nth` stream of `type`, or null.
inline nlohmann::json streamOf(const nlohmann::json& probe, const std::string& type, size_t nth = 0)
{
    const auto streams = streamsOf(probe, type);
    return nth < streams.size() ? streams[nth] : nlohmann::json();
}

// A number that ffprobe writes as text ("2.000000") or as a number.
inline double numberOf(const nlohmann::json& value)
{
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

// The presentation times of the first video stream's packets, in seconds, ascending.
inline std::vector<double> videoTimes(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "packet=pts_time", "-of", "csv=p=0", movie.string() });
    std::vector<double> times;
    std::istringstream lines(out.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            times.push_back(std::stod(line));
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace qv::test
