// The first picture of a movie: scaled to fit, turned upright by the track's display matrix as
// ffmpeg turns it, and a clear error for a file that is no movie.
#include "platform/playback/AssetImageGenerator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qv::platform;
using qv::test::runProgram;
using qv::test::TempDir;

namespace {

// Red on the left half, blue on the right, 640 by 360.
bool makeTwoColourMovie(const std::filesystem::path& file)
{
    return runProgram(
               { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=red:s=320x360:d=0.2[l];color=c=blue:s=320x360:d=0.2[r];[l][r]hstack,"
                   "format=yuv420p",
                   "-c:v", "libx264", file.string() })
               .exitCode
        == 0;
}

bool isRed(QColor c)
{
    return c.red() > 200 && c.blue() < 60;
}
bool isBlue(QColor c)
{
    return c.blue() > 200 && c.red() < 60;
}

TEST(AssetImageGenerator, FirstPictureFitsTheSizeAndStandsUpright)
{
    TempDir dir;
    ASSERT_TRUE(makeTwoColourMovie(dir / "plain.mov"));
    // A stream copy that only adds a display matrix: shown turned 90 degrees anticlockwise.
    ASSERT_EQ(
        runProgram({ "ffmpeg", "-v", "error", "-y", "-i", (dir / "plain.mov").string(), "-c",
                       "copy", "-metadata:s:v:0", "rotate=90", (dir / "turned.mov").string() })
            .exitCode,
        0);

    const auto plain = AssetImageGenerator::copyFirstImage(dir / "plain.mov", QSize(300, 200));
    ASSERT_TRUE(std::holds_alternative<QImage>(plain));
    const QImage& wide = std::get<QImage>(plain);
    EXPECT_EQ(wide.width(), 300);
    EXPECT_NEAR(wide.height(), 169, 1);
    EXPECT_TRUE(isRed(wide.pixelColor(20, wide.height() / 2)));
    EXPECT_TRUE(isBlue(wide.pixelColor(wide.width() - 20, wide.height() / 2)));

    const auto turned = AssetImageGenerator::copyFirstImage(dir / "turned.mov", QSize(300, 200));
    ASSERT_TRUE(std::holds_alternative<QImage>(turned));
    const QImage& tall = std::get<QImage>(turned);
    EXPECT_EQ(tall.height(), 200);
    EXPECT_NEAR(tall.width(), 113, 1);
    EXPECT_TRUE(isBlue(tall.pixelColor(tall.width() / 2, 10)));
    EXPECT_TRUE(isRed(tall.pixelColor(tall.width() / 2, tall.height() - 10)));

    const auto full = AssetImageGenerator::copyFirstImage(dir / "plain.mov", QSize());
    ASSERT_TRUE(std::holds_alternative<QImage>(full));
    EXPECT_EQ(std::get<QImage>(full).size(), QSize(640, 360));
}

TEST(AssetImageGenerator, NoMovieGivesTheLibrarysError)
{
    TempDir dir;
    std::ofstream(dir / "notes.mov") << "not a movie";
    for (const auto& file : { dir / "notes.mov", dir / "missing.mov" }) {
        const auto result = AssetImageGenerator::copyFirstImage(file, QSize(300, 200));
        ASSERT_TRUE(std::holds_alternative<MediaError>(result)) << file;
        EXPECT_FALSE(std::get<MediaError>(result).message.empty());
    }
}

} // namespace
