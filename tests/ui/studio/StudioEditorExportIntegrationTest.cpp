// The studio editor's export through its model: the active segments of a recording with sound
// joined into one movie that replaces the file the user chose and is shown by a file manager
// this test puts on the private session bus; the refusals and failures as the user sees them;
// and an export that outlives its window.

#include "FakeFileManager.h"
#include "StudioMovies.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

using namespace qv;
using namespace qv::ui;
using test::consoleLinesOf;
using Lines = std::vector<std::string>;

namespace {

// Exports a ten-second movie with its middle cut out and checks the written movie, the console
// lines, the model's flags and the call that reaches the file manager. The two source movies are
// rendered once for the suite and only read, while each test gets its own folder and its own fake
// file manager. A test loads and cuts through the shared helper, starts the export, then waits,
// because the export finishes after the call has returned.
class StudioExport : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        test::colourPerSecondMovie(*s_dir / "sound.mov", 10, true);
        test::colourPerSecondMovie(*s_dir / "silent.mov", 10, false);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!test::haveSessionBus())
            GTEST_SKIP() << "no session bus";
        fileManager = std::make_unique<test::HeldFileManager>();
        // A fatal failure or a skip in here keeps the test body from running, so the tests may use
        // fileManager without a null check.
        ASSERT_TRUE(fileManager->held);
    }

    // [0, 4) and [6, 10) kept, [4, 6) switched off.
    static void cutOutTheMiddle(StudioEditorViewModel& model, const char* movie = "sound.mov")
    {
        ASSERT_TRUE(test::loaded(model, *s_dir / movie));
        model.splitSegment(4.0);
        // 6.0 falls in [4, 10), the piece the first split left, so the middle ends up at index 1.
        model.splitSegment(6.0);
        ASSERT_EQ(model.segments().size(), 3u);
        model.toggleSegment(model.segments()[1].id);
    }
    // Full encoding matters for names with a space: "Exported Video.mov" becomes
    // "Exported%20Video.mov", the form the file manager receives.
    static QString uriOf(const std::filesystem::path& file)
    {
        return QUrl::fromLocalFile(QString::fromStdString(file.string()))
            .toString(QUrl::FullyEncoded);
    }

    static inline test::TempDir* s_dir = nullptr;
    test::TempDir dir;
    std::unique_ptr<test::HeldFileManager> fileManager;
};

} // namespace

TEST_F(StudioExport, ReplacesTheChosenFileWithTheActiveSegmentsAndShowsIt)
{
    // A recording without sound exports as picture only.
    for (const bool withSound : { true, false }) {
        const char* source = withSound ? "sound.mov" : "silent.mov";
        // The same fake serves both passes. Without clearing, the second would find the first
        // one's file at index 0.
        fileManager->fake().shown.clear();
        StudioEditorViewModel model;
        cutOutTheMiddle(model, source);
        const auto target = dir / (withSound ? "Exported Video.mov" : "Silent.mov");
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the export starts.
        std::ofstream(target) << "the user agreed to replace this";
        std::vector<bool> exporting;
        QObject::connect(&model, &StudioEditorViewModel::isExportingChanged,
            [&] { exporting.push_back(model.isExporting()); });
        bool progressMoved = false;
        QObject::connect(&model, &StudioEditorViewModel::exportProgressChanged,
            [&] { progressMoved |= model.exportProgress() != 0; });

        // The wait belongs inside the capture, since the completion line is printed only when the
        // export ends.
        const auto lines = consoleLinesOf([&] {
            model.exportVideo(target);
            EXPECT_TRUE(model.isExporting());
            ASSERT_TRUE(
                test::waitUntil([&] { return !model.isExporting(); }, std::chrono::minutes(5)));
        });
        EXPECT_EQ(lines,
            (Lines {
                "🚀 Starting export to " + target.string(), "✅ Export completed successfully" }))
            << source;
        EXPECT_EQ(exporting, (std::vector<bool> { true, false }));
        EXPECT_FALSE(progressMoved);
        EXPECT_EQ(model.exportProgress(), 0.0f);
        EXPECT_FALSE(model.errorMessage()) << source << ": " << model.errorMessage().value_or("");
        // 4 s + 4 s are kept, so 8 s, give or take a thirtieth of a second.
        EXPECT_NEAR(test::videoDuration(target), 8.0, 1.0 / 30 + 1e-6) << source;
        EXPECT_EQ(test::streamsOf(test::probeMovie(target), "audio").size(), withSound ? 1u : 0u)
            << source;
        // 4.5 s is half a second past the joint at 4 s, where the source continues from 6 s: 6 +
        // 0.5 = 6.5. With the middle still in, the colour of the source's 4.5 s would show
        // instead.
        EXPECT_TRUE(test::near(
            test::pixelAt(target, 4.5, 160, 90), test::pixelAt(*s_dir / source, 6.5, 160, 90), 12))
            << source;
        ASSERT_TRUE(test::waitUntil([&] { return !fileManager->shown().empty(); }));
        EXPECT_EQ(fileManager->shown()[0], QStringList { uriOf(target) });
    }
}

TEST_F(StudioExport, RefusesOrFailsWithTheTextTheWindowShows)
{
    // Nothing loaded.
    StudioEditorViewModel empty;
    empty.exportVideo(dir / "a.mov");
    EXPECT_EQ(empty.errorMessage(), std::optional<std::string>("No video to export"));
    EXPECT_FALSE(empty.isExporting());

    // Every segment off: no export starts.
    StudioEditorViewModel model;
    cutOutTheMiddle(model);
    // The middle one is already off, so these two leave nothing active.
    model.toggleSegment(model.segments()[0].id);
    model.toggleSegment(model.segments()[2].id);
    EXPECT_EQ(consoleLinesOf([&] { model.exportVideo(dir / "none.mov"); }), Lines {});
    EXPECT_EQ(model.errorMessage(),
        std::optional<std::string>("Export error: No active segments to export"));
    EXPECT_FALSE(model.isExporting());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.mov"));

    // A folder that is gone: the writing fails, and the user reads why.
    model.toggleSegment(model.segments()[0].id);
    // With one segment on again, the export gets past the refusal above, whose message is still
    // set when this one begins.
    const auto lines = consoleLinesOf([&] {
        model.exportVideo(dir / "gone" / "out.mov");
        EXPECT_FALSE(model.errorMessage()) << "cleared as the export starts";
        ASSERT_TRUE(test::waitUntil([&] { return !model.isExporting(); }, std::chrono::minutes(2)));
    });
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->starts_with("Export failed: ")) << *model.errorMessage();
    ASSERT_EQ(lines.size(), 1u);
    // "Export failed: " is 15 characters long, so the rest is the bare reason.
    EXPECT_EQ(lines[0], "❌ Export failed: " + model.errorMessage()->substr(15));
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    EXPECT_TRUE(fileManager->shown().empty());
}

TEST_F(StudioExport, AnExportGoesOnAfterItsWindowHasGone)
{
    auto model = std::make_unique<StudioEditorViewModel>();
    cutOutTheMiddle(*model);
    const auto target = dir / "after.mov";
    model->exportVideo(target);
    // From here on the model can't be asked anything; the file manager's call is the only sign
    // that the movie is finished.
    model->destroy();
    model.reset();
    ASSERT_TRUE(
        test::waitUntil([&] { return !fileManager->shown().empty(); }, std::chrono::minutes(5)));
    EXPECT_EQ(fileManager->shown()[0], QStringList { uriOf(target) });
    EXPECT_NEAR(test::videoDuration(target), 8.0, 1.0 / 30 + 1e-6);
}
