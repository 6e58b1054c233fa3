// The plain cut list's export, checked by decoding what it wrote: the kept stretches of one
// source joined in order (length, pixels from the right source times, sound only when the
// source has some, the index in front); and the destination rules: a replaced file only once
// the new movie is complete, nothing left behind after a full disk, a sound that fails or a
// missing folder.

#include "ExportTestMedia.h"
#include "export/CutListExporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <sys/resource.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

std::filesystem::path clip(const test::TempDir& dir, const std::string& name, bool withSound)
{
    return test::colourPerSecondMovie(dir / name, 10, withSound);
}

ExportResult exported(CutListExporter::Request request)
{
    request.workers = 2;
    request.encoderPreset = "ultrafast";
    std::optional<ExportResult> result;
    auto job = CutListExporter::exportCutList(
        request, nullptr, [&](ExportResult r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 300s));
    job->wait();
    return result.value_or(ExportResult(ExportError::media("no result")));
}

std::string errorOf(const ExportResult& result)
{
    return std::holds_alternative<ExportError>(result) ? std::get<ExportError>(result).message : "";
}

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The top-level boxes of a QuickTime file, in file order.
std::vector<std::string> topBoxes(const std::filesystem::path& file)
{
    const std::string data = readAll(file);
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
        std::uint64_t size = (std::uint64_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (size == 1 && at + 16 <= data.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | p[i];
        }
        boxes.push_back(data.substr(at + 4, 4));
        if (size < 8)
            break;
        at += size;
    }
    return boxes;
}

} // namespace

TEST(CutListExport, JoinsTheKeptStretchesWithTheirSoundOrWithout)
{
    test::TempDir dir;
    for (const bool withSound : { true, false }) {
        const auto source = clip(dir, withSound ? "sound.mov" : "silent.mov", withSound);
        CutListExporter::Request request;
        request.source = source;
        request.ranges = { { 0, 4 }, { 6, 10 } };
        request.outputURL = dir / (withSound ? "cut-sound.mov" : "cut-silent.mov");
        const auto result = exported(request);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
        const auto probe = test::probeMovie(request.outputURL);
        const auto video = test::streamsOf(probe, "video");
        ASSERT_EQ(video.size(), 1u);
        EXPECT_NEAR(test::numberOf(video[0]["duration"]), 8.0, 1.0 / 60 + 1e-6);
        EXPECT_EQ(test::streamsOf(probe, "audio").size(), withSound ? 1u : 0u);
        EXPECT_NE(probe["format"]["format_name"].get<std::string>().find("mov"), std::string::npos);
        const auto boxes = topBoxes(request.outputURL);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        EXPECT_TRUE(moov != boxes.end() && moov < mdat) << "the index comes first";
        // Second 6 (cyan) follows second 3 (yellow) straight away.
        const QColor joined = test::pixelAt(request.outputURL, 4.5, 160, 90);
        EXPECT_TRUE(test::near(joined, test::pixelAt(source, 6.5, 160, 90), 12))
            << joined.name().toStdString();
        EXPECT_TRUE(test::near(joined, Qt::cyan, 16));
        EXPECT_TRUE(test::near(test::pixelAt(request.outputURL, 3.5, 160, 90), Qt::yellow, 16));
    }
}

TEST(CutListExport, NothingToKeepIsRefusedBeforeAnyFileIsMade)
{
    test::TempDir dir;
    const auto source = clip(dir, "clip.mov", false);
    CutListExporter::Request request;
    request.source = source;
    request.ranges = { { 12, 14 }, { 3, 3 } };
    request.outputURL = dir / "none.mov";
    request.replaceExisting = true;
    EXPECT_EQ(errorOf(exported(request)), "No active segments to export");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> { "clip.mov" });
}

TEST(CutListExport, ReplacesAnOlderFileOnlyWithACompleteMovie)
{
    test::TempDir dir;
    const auto source = clip(dir, "clip.mov", true);
    const auto target = dir / "Exported Video.mov";
    std::ofstream(target) << "an older export";

    // Without the user's consent an existing file is never touched.
    CutListExporter::Request request;
    request.source = source;
    request.ranges = { { 1, 3 } };
    request.outputURL = target;
    EXPECT_NE(errorOf(exported(request)), "");
    EXPECT_EQ(readAll(target), "an older export");

    // A full disk: the export fails, the older file stays, no partial file is left.
    request.replaceExisting = true;
    rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small { 48 * 1024, original.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    request.ranges = { { 0, 10 } };
    const auto full = exported(request);
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(errorOf(full), "");
    EXPECT_EQ(readAll(target), "an older export");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { "Exported Video.mov", "clip.mov" }));

    // Sound that stops reading while every picture still reads: the same, with the sound's error.
    const auto broken = test::movieWithSoundBrokenFrom(dir / "broken.mp4", 4, 1.0);
    ASSERT_FALSE(broken.empty());
    request.source = broken;
    request.ranges = { { 0, 4 } };
    const auto soundFailed = exported(request);
    EXPECT_NE(errorOf(soundFailed).find("Cannot read the audio"), std::string::npos)
        << errorOf(soundFailed);
    EXPECT_EQ(readAll(target), "an older export");
    std::filesystem::remove(broken);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { "Exported Video.mov", "clip.mov" }));
    request.source = source;

    // With room the new movie takes the older file's place.
    request.ranges = { { 1, 3 } };
    const auto replaced = exported(request);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(replaced)) << errorOf(replaced);
    const auto video = test::streamsOf(test::probeMovie(target), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_NEAR(test::numberOf(video[0]["duration"]), 2.0, 1.0 / 60 + 1e-6);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { "Exported Video.mov", "clip.mov" }));

    // A folder that does not exist: an error naming the file, nothing made.
    request.outputURL = dir / "gone" / "Exported Video.mov";
    EXPECT_NE(errorOf(exported(request)), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}
