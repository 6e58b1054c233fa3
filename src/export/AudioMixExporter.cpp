#include "export/AudioMixExporter.h"

#include "platform/core/SampleBuffer.h"
#include "platform/playback/Asset.h"
#include "platform/playback/AssetAudioMixReader.h"
#include "platform/playback/AudioMix.h"
#include "platform/writer/AssetWriter.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace qv {

using platform::AssetWriter;
using platform::AssetWriterError;
using platform::MediaTime;

namespace {

std::filesystem::path temporaryNameFor(const std::filesystem::path& file)
{
    std::random_device random;
    return file.parent_path()
        / ("." + file.filename().string() + ".exporting-" + std::to_string(random() % 1000000));
}

// The writer names the hidden file it writes; the user knows the destination.
ExportError writerError(const std::string& text, const std::filesystem::path& temporary,
    const std::filesystem::path& destination)
{
    return ExportError::media(QString::fromStdString(text)
                                  .replace(QString::fromStdString(temporary.string()),
                                      QString::fromStdString(destination.string()))
                                  .toStdString());
}

} // namespace

std::optional<platform::ContainerType> AudioMixExporter::containerFor(
    const std::filesystem::path& file)
{
    const QString extension = QString::fromStdString(file.extension().string()).toLower();
    if (extension == ".m4a" || extension == ".mp4")
        return platform::ContainerType::mpeg4;
    if (extension == ".mov")
        return platform::ContainerType::quickTime;
    if (extension == ".flac")
        return platform::ContainerType::flac;
    if (extension == ".opus" || extension == ".ogg" || extension == ".oga")
        return platform::ContainerType::ogg;
    return std::nullopt;
}

std::shared_ptr<ExportJob> AudioMixExporter::exportMix(
    Request request, std::function<void(ExportResult)> completion)
{
    return ExportJob::start<ExportResult>(
        [request = std::move(request)](ExportJob& job) { return run(request, job); }, nullptr,
        std::move(completion));
}

ExportResult AudioMixExporter::run(const Request& r, ExportJob& job)
{
    const std::atomic<bool>& cancel = job.cancelFlag();
    const auto& destination = r.outputURL;
    const auto container = containerFor(destination);
    if (!container)
        return ExportError::media("Cannot write an audio file with the extension \""
            + destination.extension().string() + "\": use .m4a, .flac or .opus");
    const auto asset = platform::Asset::make(r.mix ? r.mix->snapshot() : nullptr);
    if (!asset)
        return ExportError::media("There is no audio to export");

    std::unique_ptr<platform::AssetAudioMixReader> reader;
    try {
        reader = std::make_unique<platform::AssetAudioMixReader>(*asset, &cancel);
    } catch (const std::runtime_error& error) {
        return ExportError::media(std::string("Cannot read the audio: ") + error.what());
    }
    const MediaTime length = reader->duration();
    if (!length.isValid())
        return ExportError::media("The length of \"" + asset->url().string() + "\" is unknown");
    const std::int64_t total
        = std::max<std::int64_t>(0, std::llround(length.seconds() * kSampleRate));

    const auto temporary = temporaryNameFor(destination);
    std::unique_ptr<AssetWriter> writer;
    int input = -1;
    try {
        writer
            = std::make_unique<AssetWriter>(temporary, *container, AssetWriter::Layout::fastStart);
        auto settings = r.settings;
        settings.sampleRate = kSampleRate;
        settings.channelCount = 2;
        input = writer->addAudioInput(settings);
        if (!writer->startWriting())
            throw writer->error().value_or(AssetWriterError(AssetWriterError::Code::fileSystem,
                "Cannot create \"" + temporary.string() + "\""));
    } catch (const AssetWriterError& error) {
        if (writer)
            writer->cancelWriting();
        return writerError(error.what(), temporary, destination);
    }
    writer->startSession(MediaTime::zero());

    // Whatever ends the export early takes the hidden file with it.
    const auto fail = [&](std::optional<std::string> text) -> ExportResult {
        const auto error = writer->error();
        writer->cancelWriting();
        if (error)
            return writerError(error->what(), temporary, destination);
        return ExportError::media(text.value_or("The export was cancelled"));
    };
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t count = std::min(kChunkFrames, total - done);
        auto chunk = reader->next(count);
        if (!chunk)
            return fail(reader->error());
        auto buffer = platform::SampleBuffer::audio(std::move(chunk), MediaTime(done, kSampleRate));
        if (!writer->appendWaiting(input, std::move(buffer), &cancel))
            return fail(std::nullopt);
        done += count;
        job.setProgress(double(done) / double(total));
    }
    writer->markAsFinished(input);
    bool completed = false;
    try {
        completed = writer->finishWriting();
    } catch (const AssetWriterError& error) {
        writer->cancelWriting();
        return writerError(error.what(), temporary, destination);
    }
    if (!completed)
        return fail("The audio file could not be finished");
    // A finished file is no longer the writer's to remove.
    std::error_code ignored;
    if (cancel.load()) {
        std::filesystem::remove(temporary, ignored);
        return ExportError::cancelled();
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int err = errno;
        std::filesystem::remove(temporary, ignored);
        return ExportError::media(
            "Cannot write \"" + destination.string() + "\": " + std::strerror(err));
    }
    return destination;
}

} // namespace qv
