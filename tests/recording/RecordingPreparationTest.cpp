// The preparation's companions: the writer configuration, the H.264 check, the movie's name,
// the device lookups, a preparation that fails after it made its files, and the late discard
// of a cancelled one.

#include "recording/RecordingPreparation.h"

#include "RecordingTestSupport.h"
#include "model/RecordingError.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/core/Formatting.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/writer/EncoderProbe.h"
#include "writing/AlphaChannelRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

using namespace qv;
using Prep = RecordingPreparation;

namespace {

// The display is filled in by hand with nothing but its ID, as the tests that use this look at the
// configuration built from it or at the movie's name and capture nothing.
RecordingConfiguration displayConfiguration(const std::filesystem::path& folder)
{
    platform::ShareableDisplay display;
    display.displayID = 1;
    return RecordingConfiguration(RecordingMode::screen(display), folder);
}

// The size is all the writer configuration checks compare; the other stream fields keep their
// defaults.
platform::StreamConfiguration stream(int width, int height)
{
    platform::StreamConfiguration s;
    s.width = width;
    s.height = height;
    return s;
}

} // namespace

TEST(RecordingPreparation, BuildsTheMovieWritersConfiguration)
{
    qv::test::TempDir dir;
    auto c = displayConfiguration(dir.path());
    c.encoder = VideoEncoder::h264;
    c.videoQuality = VideoQuality::medium;
    c.separateAudioTracks = true;
    // Each pair is the rate asked for and the rate the movie is written at. The written rate stays
    // within 15 to 60: 10 is raised to 15, 30 passes unchanged, and 120 and 240 both come down to
    // 60.
    const std::pair<int, int64_t> rates[]
        = { { 10, 15 }, { 15, 15 }, { 30, 30 }, { 60, 60 }, { 120, 60 }, { 240, 60 } };
    // The same configuration object goes through all twelve combinations with nothing but its rate
    // and format changed, so the other expectations must hold for each of them.
    for (auto format : { OutputFormat::mov, OutputFormat::mp4 })
        for (const auto& [rate, written] : rates) {
            c.frameRate = rate;
            c.outputFormat = format;
            const auto w
                = Prep::buildWriterConfiguration(c, c.mode, stream(1280, 720), dir / "movie");
            // This has to be an ASSERT, because the lines below dereference the optional.
            ASSERT_TRUE(w.videoSettings);
            EXPECT_EQ(w.videoSettings->frameRate, written) << rate;
            EXPECT_EQ(w.videoSettings->width, 1280);
            EXPECT_EQ(w.videoSettings->height, 720);
            EXPECT_EQ(w.videoSettings->codec, VideoEncoder::h264);
            EXPECT_EQ(w.videoSettings->quality, VideoQuality::medium);
            EXPECT_EQ(w.videoSettings->colorSpace,
                (MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings {
                    "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2" }));
            // No studio configuration is set on `c` yet. The part on alpha channels further down
            // adds one to this same object, so the order of the two parts matters.
            EXPECT_FALSE(w.videoSettings->hasAlphaChannel);
            EXPECT_EQ(w.outputFormat, format);
            EXPECT_EQ(w.outputURL, dir / "movie");
            EXPECT_EQ(w.audioSettings,
                (MediaWriter::WriterConfiguration::AudioSettings { 48000, 2, 128000,
                    MediaWriter::WriterConfiguration::AudioSettings::AudioFormat::aac }));
            // `separateAudioTracks` was set to true above, so the false here has to come from the
            // builder and can't be a default that passed through.
            EXPECT_FALSE(w.separateAudioTracks)
                << "one audio track, whatever the configuration says";
        }

    // A screen mode needs the stream's size for its video settings, so a missing stream is an
    // error here. In the audio-only case below the same missing stream is accepted and simply
    // gives no video settings.
    EXPECT_EQ(qv::test::thrownText<RecordingError>(
                  [&] { Prep::buildWriterConfiguration(c, c.mode, std::nullopt, dir / "movie"); }),
        "Invalid recording configuration: Screen capture not configured");
    RecordingConfiguration audio(RecordingMode::systemAudio(), dir.path());
    EXPECT_FALSE(Prep::buildWriterConfiguration(audio, audio.mode, std::nullopt, dir / "a.m4a")
                     .videoSettings);

    // An alpha channel only where HEVC with alpha can be written, and then with its codec:
    // ProRes 4444, which this machine encodes, is never enough. The probe's answer decides,
    // whichever the machine gives.
    c.studioConfig = StudioRecordingConfiguration();
    c.studioConfig->enableAlphaChannel = true;
    // This is a precondition of the cases below. Unless ProRes 4444 can be encoded here, the case
    // with no HEVC encoder would not show that ProRes alone leaves alpha off.
    ASSERT_TRUE(AlphaChannelRecorder::isCodecSupported(AlphaVideoCodec::proRes4444));
    struct Answer {
        std::optional<bool> hevc; // none: this machine's own
        std::string printed;
    };
    // The machine's own answer is read before the loop overrides the probe; read later, it could
    // be an overridden answer instead.
    const bool hevcHere = platform::EncoderProbe::hasHEVCWithAlphaEncoder();
    const std::string enabled = "🎨 Alpha channel recording enabled with codec: HEVC with Alpha\n";
    const std::string fallback
        = "⚠️ Alpha channel not supported, falling back to standard recording\n";
    // The first row leaves the probe alone and takes its expected text from the machine. The other
    // two force each answer in turn, so both branches run on every machine.
    const Answer answers[] = { { std::nullopt, hevcHere ? enabled : fallback }, { true, enabled },
        { false, fallback } };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.hevc ? (*a.hevc ? "HEVC with alpha" : "none") : "this machine");
        platform::EncoderProbe::overrideHEVCWithAlphaAnswer(a.hevc);
        // The capture spans just the one call, because the printed text is compared whole and any
        // other output would break the match.
        testing::internal::CaptureStdout();
        const auto alpha
            = Prep::buildWriterConfiguration(c, c.mode, stream(640, 480), dir / "movie");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), a.printed);
        const bool hevc = a.hevc.value_or(hevcHere);
        EXPECT_EQ(alpha.videoSettings->hasAlphaChannel, hevc);
        EXPECT_EQ(alpha.videoSettings->alphaCodec,
            hevc ? std::optional(AlphaVideoCodec::hevcWithAlpha) : std::nullopt);
        // The alpha codec is a field of its own: the ordinary codec stays the H.264 that was asked
        // for even when alpha is on.
        EXPECT_EQ(alpha.videoSettings->codec, VideoEncoder::h264);
    }
    // The override is static and would outlive this test, so it is cleared to give later tests the
    // machine's own answer again.
    platform::EncoderProbe::overrideHEVCWithAlphaAnswer(std::nullopt);
}

TEST(RecordingPreparation, ChecksTheH264EncoderTheRecordingWillUse)
{
    EXPECT_NO_THROW(Prep::validateEncoderSupport(1920, 1080, 60));
    EXPECT_EQ(qv::test::thrownText<RecordingError>(
                  [] { Prep::validateEncoderSupport(40000, 40000, 60); }),
        "Invalid recording configuration: H.264 hardware encoder doesn't support this resolution (40000x40000). "
        "Try using H.265 encoder or lower resolution/frame rate.");
    // 2^40 doesn't fit in 32 bits, and cut down to them it would be 0. The message must show the
    // full 1099511627776, so the width has to stay 64 bits wide all the way into the text.
    EXPECT_EQ(qv::test::thrownText<RecordingError>(
                  [] { Prep::validateEncoderSupport(int64_t(1) << 40, 1080); }),
        "Invalid recording configuration: H.264 hardware encoder doesn't support this resolution (1099511627776x1080). "
        "Try using H.265 encoder or lower resolution/frame rate.");
}

TEST(RecordingPreparation, NamesTheMovieByTheTimeAndNeverReusesAName)
{
    qv::test::TempDir dir;
    auto c = displayConfiguration(dir.path());
    c.outputFormat = OutputFormat::mp4;
    const auto first = Prep::generateOutputURL(c);
    EXPECT_EQ(first.parent_path(), dir.path());
    // Digits where the mask has '#', the mask's own characters elsewhere.
    const std::string mask = "Recording at ####-##-## ##.##.##.mp4", name = first.filename();
    // The sizes are compared first because this form of std::equal reads as many mask characters
    // as the name has; a longer name would run past the mask's end.
    EXPECT_TRUE(name.size() == mask.size()
        && std::equal(name.begin(), name.end(), mask.begin(),
            [](char c, char m) {
                // The cast is needed because isdigit is undefined for a negative char, which a
                // byte of a non-ASCII name can be.
                return m == '#' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == m;
            }))
        << first;
    RecordingConfiguration audio(RecordingMode::systemAudio(), dir.path());
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // the name begins with this text.
    EXPECT_EQ(
        Prep::generateOutputURL(audio).filename().string().rfind("Audio Recording at ", 0), 0u);

    // Two recordings in the same second: the second gets a numbered name, not the first's file.
    // The names of this second and the next two are taken, so the second name is numbered
    // whichever of them it falls in.
    const auto now = std::chrono::system_clock::now();
    // Each temporary stream creates its file and closes it at the end of the statement, so the
    // three names exist on disk before the next name is generated.
    for (int s = 0; s < 3; ++s)
        std::ofstream(dir
            / ("Recording at " + qv::platform::formattedForFilename(now + std::chrono::seconds(s))
                + ".mp4"))
            << "an earlier recording";
    const std::string second = Prep::generateOutputURL(c).filename();
    const auto numbered = second.rfind(" (2).mp4");
    ASSERT_NE(numbered, std::string::npos) << second;
    // Cutting " (2).mp4" off and putting ".mp4" back gives the plain name, which must be one of
    // the files made above. So the number was added because that name was taken.
    EXPECT_TRUE(std::filesystem::exists(dir / (second.substr(0, numbered) + ".mp4"))) << second;
}

TEST(RecordingPreparation, LooksUpDevicesByTheirShownNames)
{
    // For a microphone, no name, "default" and an unknown name all give no device. Cameras differ:
    // below, the same kinds of name all end at the default camera.
    EXPECT_FALSE(Prep::getMicrophoneDevice(std::nullopt));
    EXPECT_FALSE(Prep::getMicrophoneDevice(std::string("default")));
    EXPECT_FALSE(Prep::getMicrophoneDevice(std::string("No Such Microphone")));
    // The lookup by name needs the sound server's list of sources, so it is checked just where a
    // server is running.
    if (qv::test::havePulseAudio()) {
        const auto sine = Prep::getMicrophoneDevice(std::string("qvsine"));
        ASSERT_TRUE(sine) << "the test server's sine source, by its name";
        EXPECT_EQ(sine->uniqueID, "qvsine");
    }

    // The synthetic camera makes sure there is a default to find, even on a machine without a
    // camera. A name nobody has must then fall back to it and not come back empty.
    platform::CameraDirectory::setSyntheticCameraEnabled(true);
    for (const auto& name : { std::optional<std::string>(), std::optional<std::string>("default"),
             std::optional<std::string>("Synthetic Camera"), std::optional<std::string>("Default"),
             std::optional<std::string>("Camera Nobody Has") }) {
        const auto camera = Prep::resolveCameraDevice(name);
        ASSERT_TRUE(camera) << name.value_or("(none)");
        EXPECT_EQ(camera->localizedName, CameraCaptureEngine::defaultCamera()->localizedName);
    }
    platform::CameraDirectory::setSyntheticCameraEnabled(false);
    // With the synthetic camera off again, a real camera may still be attached, so the empty
    // result is expected only when discovery finds none.
    if (CameraCaptureEngine::discoverCameras().empty()) {
        EXPECT_FALSE(Prep::resolveCameraDevice(std::string("default")));
    }
}

TEST(RecordingPreparation, AFailureAfterTheAudioPackageWasMadeRemovesIt)
{
    // System audio, microphone and separate tracks: a package folder with its files, then the
    // microphone, which a sound server that can't be reached refuses.
    qv::test::TempDir dir;
    // The output goes into a folder of its own, so the emptiness check at the end sees nothing but
    // what the preparation left behind.
    const auto out = dir / "out";
    std::filesystem::create_directory(out);
    RecordingConfiguration c(RecordingMode::systemAudio(), out);
    c.recordSystemAudio = true;
    c.recordMicrophone = true;
    c.separateAudioTracks = true;
    const char* server = std::getenv("PULSE_SERVER");
    // The text is copied because setenv may invalidate what getenv returned. After this, `server`
    // serves only to tell whether the variable was set.
    const std::string saved = server ? server : "";
    ::setenv("PULSE_SERVER", ("unix:" + (dir / "no-server").string()).c_str(), 1);
    const auto error = qv::test::thrownText<RecordingError>(
        [&] { Prep::prepareEngines(c.mode, c, std::nullopt, nullptr, std::nullopt); });
    // The environment is put back before the checks. A variable that was not set is removed again,
    // since an empty value is not the same as none.
    if (server)
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    // The error is checked as well as the folder, because a failure before the package was made
    // would also leave the folder empty. This one shows that the device was what failed.
    EXPECT_EQ(error, std::string(RecordingError::captureDeviceUnavailable().what()));
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "the package folder went with the failure";
}

TEST(RecordingPreparation, DiscardingLeavesThePrewarmedCameraAndTheWriterANewerOneGaveIt)
{
    // A cancelled preparation's result arrives late, after a newer preparation gave the
    // prewarmed camera its writer.
    struct NewerWriter : CameraLayerWriter {
        bool hasFailed() const override { return false; }
        bool isWriting() const override { return true; }
        void startSession(platform::MediaTime) override { }
        bool appendVideoBuffer(const platform::SampleBufferRef&) override { return true; }
        void addTimeOffset(platform::MediaTime) override { }
    };
    auto prewarmed = std::make_shared<CameraCaptureEngine>();
    const auto newer = std::make_shared<NewerWriter>();
    prewarmed->configureSeparateWriter(newer);
    Prep::Result late;
    // The late result holds the very engine that is prewarmed, not a second one. Passing that
    // engine to discard as well lets it see that the camera is not the result's own to clean up.
    late.cameraEngine = prewarmed;
    Prep::discard(late, prewarmed);
    // The pointers are compared, so a writer that was cleared or replaced would both be noticed.
    // The flag below must also survive, or the newer recording would lose its separate camera
    // layer.
    EXPECT_EQ(prewarmed->getCameraWriter(), newer);
    EXPECT_TRUE(prewarmed->isSeparateLayerRecording());
}
