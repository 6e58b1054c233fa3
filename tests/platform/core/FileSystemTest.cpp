/*
 * Covers the file questions and the text forms that the rest of the program shows or prints: disk
 * space, sizes, readable images, byte counts, file name dates, durations and decimals. The file
 * tests work on real entries in a temporary folder and expect a missing path to give an empty or
 * negative answer instead of an exception. The formatting tests are tables of value and exact
 * text, so a change in rounding or units shows up as one failing row.
 */
#include "platform/core/FileSystem.h"
#include "platform/core/Formatting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace qv::platform;

TEST(FileSystem, AnswersAboutPlacesAndFilesOrSaysNothing)
{
    qv::test::TempDir dir;
    const auto file = dir / "movie.mov";
    // The temporary stream closes at the end of the statement, so all 1234 bytes are on disk
    // before the size is asked for.
    std::ofstream(file) << std::string(1234, 'x');
    // The parent folder is missing too, so no answer can be borrowed from it.
    const auto missing = dir / "gone/movie.mov";

    EXPECT_TRUE(isWritable(dir.path()));
    EXPECT_FALSE(isWritable(missing));
    // An empty answer becomes 0 here and fails the check like a full disk would.
    EXPECT_GT(availableDiskSpace(dir.path()).value_or(0), 0);
    EXPECT_FALSE(availableDiskSpace(missing).has_value());
    EXPECT_TRUE(isDirectory(dir.path()));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_FALSE(isDirectory(missing));
    EXPECT_EQ(fileSize(file), 1234);
    EXPECT_FALSE(fileSize(missing).has_value());
    EXPECT_EQ(formattedFileSize(file), "1 KB");
    EXPECT_EQ(formattedFileSize(missing), "Unknown");
    EXPECT_EQ(url("/tmp/a b/c.mov"), std::filesystem::path("/tmp/a b/c.mov"));
}

TEST(FileSystem, TheBackgroundPictureMustBeAReadableImageFile)
{
    qv::test::TempDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "picture.png").string())));
    // Three entries carry the .png ending without being a picture: a text file, a folder and a
    // missing file. The ending alone must not be enough, while a symlink to a real picture is
    // followed.
    std::ofstream(dir / "notes.png") << "not a picture";
    std::filesystem::create_directories(dir / "folder.png");
    std::filesystem::create_symlink(dir / "picture.png", dir / "link.png");
    EXPECT_TRUE(isReadableImageFile(dir / "picture.png"));
    EXPECT_TRUE(isReadableImageFile(dir / "link.png"));
    EXPECT_FALSE(isReadableImageFile(dir / "notes.png"));
    EXPECT_FALSE(isReadableImageFile(dir / "folder.png"));
    EXPECT_FALSE(isReadableImageFile(dir / "missing.png"));
}

TEST(FileSystem, ByteCountsReadAsFileManagersShowThem)
{
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // Units step by 1000, not 1024. KB are whole numbers (12,345 gives 12), MB keep up to one
    // decimal and GB up to two (2.3456 gives 2.35), and zeros at the end are dropped, so 2,000,000
    // reads "2 MB".
    const Case cases[] = {
        { 0, "Zero KB" },
        { 1, "1 byte" },
        { 532, "532 bytes" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 12'345, "12 KB" },
        { 999'499, "999 KB" },
        { 1'500'000, "1.5 MB" },
        { 2'000'000, "2 MB" },
        { 2'345'678'901, "2.35 GB" },
        { 3'000'000'000'000, "3 TB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattedByteCount(c.bytes), c.text) << c.bytes;
}

TEST(Formatting, FileNameDateAndDurations)
{
    const char* oldTz = std::getenv("TZ");
    // Copied because the setenv() below may invalidate the pointer that getenv() returned.
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // std::tm counts years from 1900 and months from 0, so month 2 is March.
    std::tm parts {};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_hour = 9;
    parts.tm_min = 7;
    parts.tm_sec = 3;
    // Lets mktime() work out from the time zone whether summer time applies.
    parts.tm_isdst = -1;
    const auto date = std::chrono::system_clock::from_time_t(std::mktime(&parts));
    EXPECT_EQ(formattedForFilename(date), "2026-03-05 09.07.03");
    // The fraction is cut off, not rounded up to the next second.
    EXPECT_EQ(formattedForFilename(date + std::chrono::milliseconds(999)), "2026-03-05 09.07.03");
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes do not roll over into hours: 3725 s is 62 x 60 + 5, hence "62:05". Fractions are
    // cut, so 59.9 stays at 59, and values that are no finite number read as zero.
    const Case cases[] = { { 0, "00:00" }, { 65, "01:05" }, { 3725, "62:05" }, { 59.9, "00:59" },
        { NAN, "00:00" }, { INFINITY, "00:00" }, { -65, "-01:05" } };
    for (const auto& c : cases)
        EXPECT_EQ(formattedDuration(c.seconds), c.text) << c.seconds;

    EXPECT_EQ(local("Recording Completed"), "Recording Completed");
}

// The one number form of the console lines, whichever layer prints them.
TEST(Formatting, ShortestDecimalReadsBackWithADigitAfterThePoint)
{
    struct Case {
        double value;
        const char* text;
    };
    // Negative zero keeps its sign but a negative NaN does not. 0.1 + 0.2 needs 17 digits to read
    // back as the same double, so the full form shows them.
    const Case cases[] = { { 120, "120.0" }, { 0, "0.0" }, { -0.0, "-0.0" }, { 0.1, "0.1" },
        { -2.5, "-2.5" }, { 48000, "48000.0" }, { 1.0 / 30.0, "0.03333333333333333" },
        { 0.1 + 0.2, "0.30000000000000004" }, { 123456789012, "123456789012.0" }, { 1e21, "1e+21" },
        { 1e-7, "1e-07" }, { NAN, "nan" }, { -NAN, "nan" }, { INFINITY, "inf" },
        { -INFINITY, "-inf" },
        // Plain digits from 1e-4 up to 1e16 even where an exponent would be shorter.
        { 1e6, "1000000.0" }, { -2e5, "-200000.0" }, { 1e-4, "0.0001" }, { 1.5e-5, "1.5e-05" },
        { 1e15, "1000000000000000.0" }, { 1e16, "1e+16" } };
    for (const auto& c : cases)
        EXPECT_EQ(shortestDecimal(c.value), c.text) << c.text;
}

// A number computed from decimal values, to 12 significant digits: the arithmetic's last bits
// go, the form stays.
TEST(Formatting, ShortestDecimalOfAComputedNumberLeavesOutTheArithmeticsLastBits)
{
    volatile double centre = 1632, half = 211.2, width = 422.4; // computed at run time
    struct Case {
        double value;
        const char* text;
    };
    // Significant digits count from the first nonzero one: 1420.8281816647377 keeps four before
    // the point and eight after it.
    const Case cases[] = { { centre + half - width, "1420.8" }, { 0.1 + 0.2, "0.3" },
        { 12, "12.0" }, { 1420.8281816647377, "1420.82818166" }, { -76.80000000000001, "-76.8" },
        { 1e21, "1e+21" }, { 1.5e-5, "1.5e-05" }, { NAN, "nan" }, { -INFINITY, "-inf" } };
    for (const auto& c : cases)
        EXPECT_EQ(shortestDecimal(c.value, 12), c.text) << c.text;
}
