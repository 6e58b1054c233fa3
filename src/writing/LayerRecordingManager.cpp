/*
 * Takes a package from an empty folder to a manifest that describes what was really recorded. The
 * expected order is createRecordingPackage(), startLayerRecording(), then finalizeLayers() or
 * cancel(); m_recordingPackage and m_isRecording enforce it by making calls out of order throw.
 * The screen layer is required and its failure fails the package, while a failed or empty camera
 * layer is merely left out. State is cleared only once the manifest is on disk, so after a failed
 * finalisation cancel() can still clean up.
 */
#include "writing/LayerRecordingManager.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "writing/FileSizeText.h"
#include "writing/UniqueLocation.h"

#include <QDateTime>

#include <fstream>

namespace qv {

using platform::consoleLine;

namespace {

constexpr const char* kScreenFile = ".screen.mov";
constexpr const char* kCameraFile = ".camera.mov";
// Only named in the package record: startLayerRecording() opens no writer for it.
constexpr const char* kAudioFile = ".audio.m4a";
constexpr const char* kMetadataFile = ".metadata.json";
constexpr const char* kManifestFile = ".package.json";

// Empty when the size cannot be read, so that a log line cannot make a finished recording fail.
std::optional<int64_t> fileSize(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    return static_cast<int64_t>(size);
}

void removeQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// A path that cannot be examined counts as missing instead of throwing.
bool fileExists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

LayerRecordingManager::LayerRecordingManager() = default;
LayerRecordingManager::~LayerRecordingManager() = default;

RecordingPackage LayerRecordingManager::createRecordingPackage(
    const std::filesystem::path& directory)
{
    const std::string name = "Recording-"
        + QDateTime::currentDateTime()
              .toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))
              .toStdString();
    // Never an existing folder: cancelling removes the whole folder, which must not take an
    // earlier recording with it.
    const auto folder = createUniqueDirectory(directory, name, "");
    // The configuration is a placeholder until finalizeLayers() supplies the real one. The camera
    // path is filled in even when no camera will be used; finalizeLayers() drops it if there is no
    // such file.
    RecordingPackage package(folder, folder / kScreenFile, folder / kCameraFile,
        folder / kAudioFile, folder / kMetadataFile, std::chrono::system_clock::now(),
        PackageConfiguration(false, true, { 0, 0 }, 0, 0, std::nullopt));
    m_recordingPackage = package;
    consoleLine("📦 Created recording package at: " + folder.string());
    return package;
}

std::optional<std::filesystem::path> LayerRecordingManager::fileURL(RecordingLayer layer) const
{
    // Empty before a package exists, and for the camera also after finalisation without a camera
    // layer.
    if (!m_recordingPackage)
        return std::nullopt;
    switch (layer) {
    case RecordingLayer::screen:
        return m_recordingPackage->screenVideoURL;
    case RecordingLayer::camera:
        return m_recordingPackage->cameraVideoURL;
    case RecordingLayer::audio:
        return m_recordingPackage->audioURL;
    case RecordingLayer::metadata:
        return m_recordingPackage->metadataURL;
    }
    return std::nullopt;
}

void LayerRecordingManager::startLayerRecording(
    const MediaWriter::WriterConfiguration& screenConfig,
    const std::optional<MediaWriter::WriterConfiguration>& cameraConfig,
    const MediaWriter::WriterConfiguration::AudioSettings& /*audioConfig: the screen writer's
                                                             own settings carry the audio*/)
{
    if (!m_recordingPackage)
        throw LayerRecordingError::packageNotCreated();
    if (m_isRecording)
        throw LayerRecordingError::alreadyRecording();
    consoleLine("🎬 Starting layer recording...");
    // A start after a failed one replaces that attempt's writers. Cancelled first, they give
    // up their files (the screen writer had created ".screen.mov") and their threads.
    for (auto* replaced : { &m_screenWriter, &m_cameraWriter }) {
        // Captures may still share the writer through getScreenWriter() or getCameraWriter(), so
        // releasing our pointer alone would not necessarily end it.
        if (*replaced)
            (*replaced)->cancel();
        replaced->reset();
    }
    m_cameraLayerDone = false;
    m_screenWriter = std::make_shared<MediaWriter>();
    m_screenWriter->configure(screenConfig);
    m_screenWriter->startWriting();
    consoleLine("✅ Screen writer initialized");
    // Without a camera configuration m_cameraWriter stays null from the loop above, which
    // finishCamera() takes as nothing to do.
    if (cameraConfig) {
        m_cameraWriter = std::make_shared<MediaWriter>();
        m_cameraWriter->configure(*cameraConfig);
        m_cameraWriter->startWriting();
        consoleLine("✅ Camera writer initialized");
    }
    // Set last: if configuring or starting a writer throws, the flag is still false and a new
    // attempt passes the alreadyRecording check.
    m_isRecording = true;
    consoleLine("✅ Layer recording started");
}

QCoro::Task<RecordingPackage> LayerRecordingManager::finalizeLayers(
    PackageConfiguration configuration)
{
    if (!m_recordingPackage)
        throw LayerRecordingError::packageNotCreated();
    if (!m_isRecording)
        throw LayerRecordingError::notRecording();
    consoleLine("🏁 Finalizing layer recording...");
    const RecordingPackage created = *m_recordingPackage;
    // Clearing this is how the camera layer is left out of the final record.
    std::optional<std::filesystem::path> cameraURL = created.cameraVideoURL;

    // The camera layer is finished whatever happens to the screen layer, so a failed screen
    // finish does not lose the camera recording as well.
    // Once only: a finalisation that failed after the camera layer was settled must not
    // settle it again (its writer no longer writes, which would read as "never started").
    auto finishCamera = [&]() -> QCoro::Task<void> {
        if (!m_cameraWriter || m_cameraLayerDone)
            co_return;
        // Marked before the wait, so the layer counts as settled even if finishing it fails.
        m_cameraLayerDone = true;
        if (m_cameraWriter->isWriting() && m_cameraWriter->hasRecordedMedia()) {
            try {
                const auto url = co_await m_cameraWriter->finishWriting();
                consoleLine("✅ Camera layer finalized: " + url.filename().string());
            } catch (const std::exception& e) {
                // A camera failure is logged and not rethrown. The partial movie is removed so
                // that the folder matches the manifest.
                cameraURL.reset();
                if (auto out = m_cameraWriter->outputURL())
                    removeQuietly(*out);
                consoleLine(std::string("⚠️ Camera layer finalization failed: ") + e.what());
            }
            co_return;
        }
        // Its session starts with the screen's, so a camera that never delivered a frame (it
        // failed to start, or its stream died before the recording) would leave a movie
        // without a stream.
        cameraURL.reset();
        consoleLine(m_cameraWriter->isWriting()
                ? "⚠️ Camera writer received no frames - no camera layer kept"
                : "⚠️ Camera writer session was never started - no frames were captured");
        // Cancelled before the file is removed, so that the writer is no longer working on it.
        m_cameraWriter->cancel();
        if (auto out = m_cameraWriter->outputURL())
            removeQuietly(*out);
    };

    if (m_screenWriter) {
        std::filesystem::path screenURL;
        // The exception is stored because co_await is not allowed inside a catch handler; the
        // camera is finished first and the error rethrown after it.
        std::exception_ptr screenError;
        try {
            screenURL = co_await m_screenWriter->finishWriting();
        } catch (...) {
            screenError = std::current_exception();
        }
        if (screenError) {
            co_await finishCamera();
            std::rethrow_exception(screenError);
        }
        consoleLine("✅ Screen layer finalized: " + screenURL.filename().string());
    }
    co_await finishCamera();

    if (!fileExists(created.screenVideoURL))
        throw LayerRecordingError::missingFile(RecordingLayer::screen);
    // Also covers a repeated call: cameraURL starts again from the created package while
    // finishCamera() returns at once, so a camera movie removed by the earlier attempt is noticed
    // only here.
    if (cameraURL && !fileExists(*cameraURL))
        cameraURL.reset();

    const RecordingPackage final(created.packageURL, created.screenVideoURL, cameraURL,
        created.audioURL, created.metadataURL, created.createdAt, configuration);
    // Written before any state is cleared. If this throws, the manager still counts as recording
    // and keeps its package.
    savePackageManifest(final);

    const auto screenSize = fileSize(final.screenVideoURL);
    const auto cameraSize = cameraURL ? fileSize(*cameraURL) : std::nullopt;
    consoleLine("📦 Package finalized:");
    consoleLine("   Screen: " + (screenSize ? formattedFileSize(*screenSize) : "unknown"));
    if (cameraSize)
        consoleLine("   Camera: " + formattedFileSize(*cameraSize));
    consoleLine("   Duration: " + platform::formattedDuration(configuration.duration));

    m_screenWriter.reset();
    m_cameraWriter.reset();
    m_cameraLayerDone = false;
    m_isRecording = false;
    // Kept after success, so fileURL() and recordingPackage() give the final record. A later
    // cancel() would therefore delete the finished folder.
    m_recordingPackage = final;
    co_return final;
}

void LayerRecordingManager::savePackageManifest(const RecordingPackage& package)
{
    const auto path = package.packageURL / kManifestFile;
    const std::string text = package.encodedJson(kManifestFile);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing writes out what is still buffered, so a late failure is seen by the check below.
    // Truncating on open lets a repeated finalisation replace an earlier manifest.
    out.close();
    if (!out)
        throw std::filesystem::filesystem_error("Cannot write the package manifest", path,
            std::error_code(errno ? errno : EIO, std::generic_category()));
    consoleLine("✅ Package manifest saved");
}

// The writers stop before the folder is removed, so they do not go on writing into it. Without a
// package only the writers and flags are reset, and a folder that cannot be removed is ignored.
void LayerRecordingManager::cancel()
{
    if (m_screenWriter)
        m_screenWriter->cancel();
    if (m_cameraWriter)
        m_cameraWriter->cancel();
    m_screenWriter.reset();
    m_cameraWriter.reset();
    m_cameraLayerDone = false;
    m_isRecording = false;
    if (m_recordingPackage) {
        std::error_code ignored;
        std::filesystem::remove_all(m_recordingPackage->packageURL, ignored);
        consoleLine("🗑️ Cancelled and cleaned up recording package");
    }
    m_recordingPackage.reset();
}

RecordingPackage LayerRecordingManager::loadPackage(const std::filesystem::path& packageURL)
{
    // The dotted name wins when both manifests exist. A folder that exists but holds neither is
    // also reported as packageNotFound.
    auto manifest = packageURL / kManifestFile;
    if (!fileExists(manifest))
        manifest = packageURL / "package.json";
    if (!fileExists(manifest))
        throw LayerRecordingError::packageNotFound(packageURL);
    return RecordingPackage::readFile(manifest);
}

} // namespace qv
