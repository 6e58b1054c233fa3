#pragma once
// What the trimmer window tests share: movies made by the ffmpeg program, a metadata file beside
// a movie, a window opened on a movie and loaded, and its alerts.

#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// An H.264 movie of `seconds` from a lavfi source ("testsrc2=size=320x180:rate=30",
// "color=c=red:size=1920x1080:rate=30").
inline bool makeMovie(const std::filesystem::path& file, const std::string& source, double seconds,
    bool audio = false)
{
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        source + ":duration=" + std::to_string(seconds) };
    if (audio)
        args.insert(args.end(),
            { "-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds) });
    args.insert(args.end(),
        { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30" });
    if (audio)
        args.insert(args.end(), { "-c:a", "aac", "-shortest" });
    args.push_back(file.string());
    return runProgram(args).exitCode == 0;
}

// The frame shown at `seconds`, decoded by the ffmpeg program; a null image when there is none.
inline QImage frameAt(const std::filesystem::path& file, double seconds)
{
    const auto result = runProgram({ "ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i",
        file.string(), "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-" });
    return QImage::fromData(
        reinterpret_cast<const uchar*>(result.output.data()), int(result.output.size()), "PNG");
}

inline void writeMetadata(const std::filesystem::path& file, const RecordingMetadata& metadata)
{
    std::ofstream(file) << metadata.encodedJson(file.filename().string());
}

// A shown window whose recording has loaded (or failed to).
inline std::unique_ptr<ui::VideoTrimmerView> openTrimmer(
    const std::filesystem::path& movie, std::shared_ptr<EditorScheduler> scheduler = nullptr)
{
    auto view = std::make_unique<ui::VideoTrimmerView>(movie, std::move(scheduler));
    view->resize(1200, 750);
    view->show();
    waitUntil([&] { return !view->model().isLoading() || view->currentAlert(); },
        std::chrono::seconds(30));
    return view;
}

inline QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    if (!box)
        return nullptr;
    for (auto* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace qv::test
