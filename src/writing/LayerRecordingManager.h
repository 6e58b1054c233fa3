#pragma once
// One recording kept as a package: a new folder "Recording-<date>" holding the screen movie
// ".screen.mov" (with the recording's audio), the camera movie ".camera.mov", the metadata
// file ".metadata.json" and the manifest ".package.json". Creates the package, starts the
// layer writers, finalises (writers finished, manifest written) or cancels (folder removed).
//
// Threads: one caller at a time (the preparation, then the coordinator's stop or cancel); the
// writers it hands out are driven concurrently by the captures. finalizeLayers is a coroutine
// whose waiting for the writers happens off the calling thread.

#include "model/PackageConfiguration.h"
#include "model/RecordingPackage.h"
#include "writing/LayerRecordingError.h"
#include "writing/MediaWriter.h"
#include "writing/RecordingLayer.h"

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace qv {

class LayerRecordingManager {
public:
    LayerRecordingManager();
    ~LayerRecordingManager();

    // Makes a new package folder in `directory` (created when missing). A folder of that
    // name already there is never reused: the new one gets " (2)", " (3)", ... Throws
    // std::filesystem::filesystem_error; nothing is stored then.
    RecordingPackage createRecordingPackage(const std::filesystem::path& directory);
    std::optional<std::filesystem::path> fileURL(RecordingLayer layer) const;

    // Creates, configures and starts the screen writer and, with a camera configuration, the
    // camera writer. Throws LayerRecordingError (packageNotCreated, alreadyRecording) or the
    // writers' errors unchanged. After a failed start it may be called again: the writers of
    // the failed attempt are cancelled and replaced.
    void startLayerRecording(const MediaWriter::WriterConfiguration& screenConfig,
        const std::optional<MediaWriter::WriterConfiguration>& cameraConfig,
        const MediaWriter::WriterConfiguration::AudioSettings& audioConfig);
    std::shared_ptr<MediaWriter> getScreenWriter() const { return m_screenWriter; }
    std::shared_ptr<MediaWriter> getCameraWriter() const { return m_cameraWriter; }

    // Finishes the screen and then the camera writer, keeps the camera layer only when it holds
    // a frame and was finished, writes the manifest and returns the final record. Throws
    // LayerRecordingError or the screen writer's or the manifest's error. The camera layer is
    // settled once: calling again after a failure leaves the camera movie as it is.
    QCoro::Task<RecordingPackage> finalizeLayers(PackageConfiguration configuration);
    // Cancels both writers and removes the package folder. Never fails.
    void cancel();

    // Reads a package's manifest (".package.json", else "package.json"). Throws
    // LayerRecordingError (packageNotFound) or the reader's error.
    static RecordingPackage loadPackage(const std::filesystem::path& packageURL);

    const std::optional<RecordingPackage>& recordingPackage() const { return m_recordingPackage; }
    bool isRecording() const { return m_isRecording; }

private:
    void savePackageManifest(const RecordingPackage& package);

    std::optional<RecordingPackage> m_recordingPackage;
    std::shared_ptr<MediaWriter> m_screenWriter;
    std::shared_ptr<MediaWriter> m_cameraWriter;
    bool m_isRecording = false;
    bool m_cameraLayerDone = false; // the camera writer was finished or cancelled
};

} // namespace qv
