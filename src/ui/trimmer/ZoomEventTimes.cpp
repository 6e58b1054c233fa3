/*
 * Turns keyframes or a movie's metadata file into a sorted list of times. For a file, read() finds
 * it with sideFile(), loads it under a size limit and passes the text to parse(), which tries one
 * kind of entry after another until one yields a time. The functions share no state, and text that
 * cannot be read or parsed ends as an empty list.
 */
#include "ui/trimmer/ZoomEventTimes.h"

#include "model/ModelJson.h"
#include "model/RecordingMetadata.h"
#include "platform/core/FileSystem.h"

#include <algorithm>
#include <exception>
#include <initializer_list>

namespace qv::ui::zoomEventTimes {

std::vector<double> fromKeyframes(const std::vector<ZoomKeyframe>& keyframes)
{
    std::vector<double> times;
    for (const ZoomKeyframe& keyframe : keyframes)
        times.push_back(keyframe.time);
    std::sort(times.begin(), times.end());
    return times;
}

std::optional<std::filesystem::path> sideFile(const std::filesystem::path& movie)
{
    // A bare file name has no parent path, so "." stands for the current folder.
    const std::filesystem::path folder = movie.parent_path().empty() ? "." : movie.parent_path();
    std::filesystem::path named = movie;
    // Replaces the last extension and adds the dot itself: clip.mov becomes clip.metadata.json.
    named.replace_extension("metadata.json");
    std::error_code error;
    for (const auto& candidate : { folder / ".metadata.json", named }) {
        // symlink_status does not follow links, so a link counts as present even if its target is
        // missing. The first candidate present decides: the second is not tried, whatever
        // containedPath returns.
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return platform::containedPath(folder, candidate);
    }
    return std::nullopt;
}

namespace {

// Adds each numeric value of the given fields. A missing list, an entry that is not an object and
// a value that is not a number are passed over, so one bad entry does not lose the others.
void collect(const json::Json& document, const char* key, std::initializer_list<const char*> fields,
    std::vector<double>& times)
{
    const auto list = document.find(key);
    if (list == document.end() || !list->is_array())
        return;
    for (const auto& entry : *list) {
        if (!entry.is_object())
            continue;
        for (const char* field : fields) {
            const auto value = entry.find(field);
            if (value != entry.end() && value->is_number())
                times.push_back(value->get<double>());
        }
    }
}

} // namespace

std::vector<double> parse(std::string_view text)
{
    std::vector<double> times;
    json::Json document;
    try {
        document = json::parseDocument(text, "metadata", RecordingMetadata::kMaxFileBytes);
    } catch (const std::exception&) {
        return times;
    }
    if (!document.is_object())
        return times;
    collect(document, "zoomEvents", { "timestamp" }, times);
    // The test is on times found, not on the key: a zoomEvents list without one numeric timestamp
    // still falls through to the segments.
    if (times.empty())
        collect(document, "zoomSegments", { "tStart", "tEnd", "startTime", "endTime" }, times);
    if (times.empty())
        collect(document, "cursorClicks", { "timestamp" }, times);
    std::sort(times.begin(), times.end());
    // unique() drops only neighbouring equals, hence the sort first. Segments 1 to 3 and 3 to 5
    // give 1, 3, 3, 5 and end as 1, 3, 5.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::vector<double> read(const std::filesystem::path& movie)
{
    const auto file = sideFile(movie);
    if (!file)
        return {};
    try {
        return parse(json::readFile(*file, RecordingMetadata::kMaxFileBytes));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace qv::ui::zoomEventTimes
