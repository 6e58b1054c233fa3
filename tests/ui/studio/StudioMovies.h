#pragma once
// What the studio editor's tests share beside the export tests' media helpers: the console
// lines a call prints, and a model loaded with a movie.

#include "ExportTestMedia.h"
#include "ui/studio/StudioEditorViewModel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// The lines printed to standard output while `fn` runs.
template <class F> std::vector<std::string> consoleLinesOf(F&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    std::istringstream text(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// Loads `movie` and waits until the model has its answer.
inline bool loaded(ui::StudioEditorViewModel& model, const std::filesystem::path& movie)
{
    model.loadVideo(movie);
    return waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(30));
}

inline double videoDuration(const std::filesystem::path& movie)
{
    const auto video = streamsOf(probeMovie(movie), "video");
    return video.empty() ? 0 : numberOf(video[0]["duration"]);
}

} // namespace qv::test
