#pragma once
// The moments of a recording that matter for zooming, in seconds, sorted: the model's zoom
// keyframes when it has some, else from the recording's metadata file (".metadata.json" in the
// movie's folder, else "<movie name>.metadata.json" beside it): its zoom events, else its zoom
// segments' bounds, else its clicks. Anything unreadable gives no times and no message.
// Thread: fromKeyframes and parse anywhere; read() reads a file (a worker's job).

#include "model/ZoomKeyframe.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::ui::zoomEventTimes {

// The keyframes' times sorted, equal times kept.
std::vector<double> fromKeyframes(const std::vector<ZoomKeyframe>& keyframes);
// The first side file that exists for `movie`, inside the movie's folder.
std::optional<std::filesystem::path> sideFile(const std::filesystem::path& movie);
// The times of a side file's text, duplicates removed, sorted.
std::vector<double> parse(std::string_view text);
// sideFile() read with the metadata file's size limit and parsed.
std::vector<double> read(const std::filesystem::path& movie);

} // namespace qv::ui::zoomEventTimes
