/*
 * Mixes an asset's audio into a single stereo file. The work goes to a hidden temporary file
 * beside the destination, which is renamed into place only once the writer has finished and no
 * cancel is pending, so a failed export leaves an existing destination as it was. The writer is
 * driven in a fixed order: add the input, start writing, start the session, append, mark as
 * finished, finish. Each early end after the writer is created also discards the temporary file.
 */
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
#include <iterator>
#include <random>
#include <string>

namespace qv {

using platform::AssetWriter;
using platform::AssetWriterError;
using platform::MediaTime;

namespace {

// Pairs a lower-case file ending, dot included, with the container written for it. Both the lookup
// and the error text read this one table, so a new row updates both.
struct Ending {
    const char* extension;
    platform::ContainerType container;
};

// Every ending the export writes, in the order the error names them.
constexpr Ending kEndings[] = {
    { ".m4a", platform::ContainerType::mpeg4 },
    { ".mp4", platform::ContainerType::mpeg4 },
    { ".mov", platform::ContainerType::quickTime },
    { ".flac", platform::ContainerType::flac },
    { ".opus", platform::ContainerType::ogg },
    { ".ogg", platform::ContainerType::ogg },
    { ".oga", platform::ContainerType::ogg },
};

// ".m4a, .mp4, … or .oga"
std::string endingsText()
{
    std::string text;
    const std::size_t count = std::size(kEndings);
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kEndings[i].extension;
    return text;
}

// Staying in the destination's folder keeps the final rename within one file system. "mix.m4a"
// becomes something like ".mix.m4a.exporting-4711"; that name no longer ends in the real
// extension, so the container has to be given to the writer explicitly.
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

// The comparison ignores case, so ".M4A" is found. A name without an extension gives an empty
// string, which matches no row and returns nothing.
std::optional<platform::ContainerType> AudioMixExporter::containerFor(
    const std::filesystem::path& file)
{
    const QString extension = QString::fromStdString(file.extension().string()).toLower();
    for (const Ending& ending : kEndings)
        if (extension == QLatin1String(ending.extension))
            return ending.container;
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
            + destination.extension().string() + "\": use " + endingsText());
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
    // The length as a whole number of sample frames, rounded to the nearest. A negative length
    // becomes 0, in which case the loop below appends nothing.
    const std::int64_t total
        = std::max<std::int64_t>(0, std::llround(length.seconds() * kSampleRate));

    const auto temporary = temporaryNameFor(destination);
    std::unique_ptr<AssetWriter> writer;
    int input = -1;
    try {
        writer
            = std::make_unique<AssetWriter>(temporary, *container, AssetWriter::Layout::fastStart);
        auto settings = r.settings;
        // Overrides whatever the request holds, because the chunk times below are counted in
        // kSampleRate units.
        settings.sampleRate = kSampleRate;
        settings.channelCount = 2;
        input = writer->addAudioInput(settings);
        // A refused start is thrown so that the catch below handles it together with the
        // constructor's and the input's errors.
        if (!writer->startWriting())
            throw writer->error().value_or(AssetWriterError(AssetWriterError::Code::fileSystem,
                "Cannot create \"" + temporary.string() + "\""));
    } catch (const AssetWriterError& error) {
        // The writer is still null when its constructor was what threw.
        if (writer)
            writer->cancelWriting();
        return writerError(error.what(), temporary, destination);
    }
    writer->startSession(MediaTime::zero());

    // Whatever ends the export early takes the hidden file with it.
    const auto fail = [&](std::optional<std::string> text) -> ExportResult {
        // Fetched before cancelWriting(). The writer's error outranks the caller's text, and with
        // neither the result says the export was cancelled.
        const auto error = writer->error();
        writer->cancelWriting();
        if (error)
            return writerError(error->what(), temporary, destination);
        return ExportError::media(text.value_or("The export was cancelled"));
    };
    for (std::int64_t done = 0; done < total;) {
        // The last chunk is cut to what remains: with a total of two and a half chunks, the third
        // pass asks for half a chunk.
        const std::int64_t count = std::min(kChunkFrames, total - done);
        auto chunk = reader->next(count);
        if (!chunk)
            return fail(reader->error());
        // The start time uses the count before this chunk is added, so each buffer begins exactly
        // where the previous one ended.
        auto buffer = platform::SampleBuffer::audio(std::move(chunk), MediaTime(done, kSampleRate));
        if (!writer->appendWaiting(input, std::move(buffer), &cancel))
            return fail(std::nullopt);
        done += count;
        job.setProgress(double(done) / double(total));
    }
    writer->markAsFinished(input);
    // Finishing can fail in two ways, by throwing or by returning false, and both discard the
    // temporary file.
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
    // The last point at which a cancel counts. It comes before the rename, so the destination is
    // still untouched.
    if (cancel.load()) {
        std::filesystem::remove(temporary, ignored);
        return ExportError::cancelled();
    }
    if (std::rename(temporary.c_str(), destination.c_str()) != 0) {
        // Saved at once, because removing the temporary file could overwrite errno before the
        // message is built.
        const int err = errno;
        std::filesystem::remove(temporary, ignored);
        return ExportError::media(
            "Cannot write \"" + destination.string() + "\": " + std::strerror(err));
    }
    return destination;
}

} // namespace qv
