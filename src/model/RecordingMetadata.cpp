/*
 * Converts a recording's metadata to JSON text and back. Encoding runs through to_json() and the
 * pretty printer; decoding runs through from_json(), whether the text comes from a caller or from
 * a file. Both directions carry a file name, which serves to label errors. The two conversion
 * functions have to agree on key names and value types, and the self-test checks part of that by
 * sending the sample through both.
 */
#include "model/RecordingMetadata.h"

#include "model/ModelJson.h"
#include "platform/core/Console.h"

namespace qv {

RecordingMetadata::RecordingMetadata(double duration_, platform::Size resolution_,
    std::int64_t frameRate_, std::vector<ZoomEvent> zoomEvents_,
    std::vector<ZoomKeyframe> zoomKeyframes_, std::vector<ZoomSegment> zoomSegments_,
    std::vector<CameraKeyframe> cameraPositions_, std::vector<CursorClick> cursorClicks_,
    std::vector<CursorPosition> cursorPositions_,
    std::optional<BackgroundSettings> backgroundSettings_)
    : duration(duration_)
    , resolution(resolution_)
    , frameRate(frameRate_)
    , zoomEvents(std::move(zoomEvents_))
    , zoomKeyframes(std::move(zoomKeyframes_))
    , zoomSegments(std::move(zoomSegments_))
    , cameraPositions(std::move(cameraPositions_))
    , cursorClicks(std::move(cursorClicks_))
    , cursorPositions(std::move(cursorPositions_))
    , backgroundSettings(std::move(backgroundSettings_))
{
}

// Nothing is written to disk here; the file name only labels errors.
std::string RecordingMetadata::encodedJson(const std::string& fileName) const
{
    try {
        return json::dumpPretty(json::encodeDocument(*this, fileName));
    } catch (const ModelJsonError& error) {
        // An error that already names a file is thrown on unchanged; one without a name gets this
        // one, so the message starts with the file rather than with "JSON".
        throw error.file().empty() ? error.withFile(fileName) : error;
    }
}

RecordingMetadata RecordingMetadata::decode(std::string_view text, const std::string& fileName)
{
    // The size limit is passed here too, because text can arrive without going through readFile().
    return json::decodeDocument<RecordingMetadata>(text, fileName, kMaxFileBytes);
}

RecordingMetadata RecordingMetadata::readFile(const std::filesystem::path& file)
{
    // The limit of 256 << 20, or 268435456 bytes, is given to the reader as well, so that it can
    // apply before the text reaches the decoder. The path becomes the file name in any decoding
    // error.
    return decode(json::readFile(file, kMaxFileBytes), file.string());
}

RecordingMetadata RecordingMetadata::sample()
{
    // The members are filled by position: the two colours, then 45, then the preset.
    GradientSettings gradient { { CodableColor(1.0, 0.42, 0.42, 1.0),
                                    CodableColor(0.31, 0.8, 0.77, 1.0) },
        45, GradientPreset::sunset };
    // The lists are also told apart by position. The two empty braces after the zoom events stand
    // for the zoom keyframes and zoom segments, and the one after the click for the cursor
    // samples. The click shares its time, 15.3, and its point with the first zoom event.
    return RecordingMetadata(120.5, { 1920, 1080 }, 60,
        { ZoomEvent(15.3, { 960, 540 }, 2.0, 0.5), ZoomEvent(45.7, { 1200, 600 }, 2.5, 0.6) }, {},
        {},
        { CameraKeyframe(0.0, { 0.8, 0.8, 0.15, 0.15 }),
            CameraKeyframe(30.0, { 0.05, 0.8, 0.15, 0.15 }) },
        { CursorClick(15.3, { 960, 540 }, ClickType::leftClick) }, {},
        BackgroundSettings(
            StudioBackgroundType::gradient, gradient, std::nullopt, std::nullopt, 1.0));
}

void RecordingMetadata::testJSONSerialization()
{
    try {
        // One object is kept for the whole test, since a second call to sample() would carry other
        // identifiers.
        RecordingMetadata original = sample();
        std::string text = original.encodedJson();
        RecordingMetadata decoded = decode(text, ".metadata.json");
        // Only these are compared; the lists' contents are not.
        bool same = decoded.version() == original.version() && decoded.duration == original.duration
            && decoded.resolution.width == original.resolution.width
            && decoded.resolution.height == original.resolution.height
            && decoded.frameRate == original.frameRate
            && decoded.zoomEvents.size() == original.zoomEvents.size()
            && decoded.cameraPositions.size() == original.cameraPositions.size()
            && decoded.cursorClicks.size() == original.cursorClicks.size();
        // A mismatch is reported and ends the test here, so the sample text is printed only after
        // a pass.
        if (!same) {
            platform::consoleLine("❌ Metadata serialization test failed: values don't match");
            return;
        }
        platform::consoleLine("✅ Metadata JSON serialization test passed");
        platform::consoleLine("📄 Sample JSON:");
        platform::consoleLine(text);
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("❌ Metadata serialization test failed: ") + error.what());
    } catch (...) {
        // Together with the handler above, this turns whatever the round trip throws into a
        // console line.
        platform::consoleLine("❌ Metadata serialization test failed: unknown error");
    }
}

void to_json(nlohmann::json& json, const RecordingMetadata& metadata)
{
    // Starts from an empty object, so anything the target held before is dropped. The order of the
    // lines below doesn't shape the text, as nlohmann::json keeps object keys sorted by default.
    json = nlohmann::json::object();
    // Written from the constant behind version(), not from stored data, so a file that is read and
    // saved again gets the current version.
    json::put(json, "version", std::string(metadata.version()));
    json::put(json, "duration", metadata.duration);
    json::put(json, "resolution", metadata.resolution);
    json::put(json, "frameRate", metadata.frameRate);
    json::put(json, "zoomEvents", metadata.zoomEvents);
    json::put(json, "zoomKeyframes", metadata.zoomKeyframes);
    json::put(json, "zoomSegments", metadata.zoomSegments);
    json::put(json, "cameraPositions", metadata.cameraPositions);
    json::put(json, "cursorClicks", metadata.cursorClicks);
    json::put(json, "cursorPositions", metadata.cursorPositions);
    // The background is the one field that may be absent, hence a different helper from the lists,
    // which are written even when empty.
    json::putOptional(json, "backgroundSettings", metadata.backgroundSettings);
}

// Fields are assigned one after another, so a failure part way leaves the earlier ones already
// replaced in the target. A new required key here would make files written without it unreadable.
void from_json(const nlohmann::json& json, RecordingMetadata& metadata)
{
    json::expectObject(json);
    // "version" is not read: a record always holds the current version.
    metadata.duration = json::required<double>(json, "duration");
    metadata.resolution = json::required<platform::Size>(json, "resolution");
    metadata.frameRate = json::required<std::int64_t>(json, "frameRate");
    metadata.zoomEvents = json::required<std::vector<ZoomEvent>>(json, "zoomEvents");
    metadata.zoomKeyframes = json::required<std::vector<ZoomKeyframe>>(json, "zoomKeyframes");
    metadata.zoomSegments = json::required<std::vector<ZoomSegment>>(json, "zoomSegments");
    metadata.cameraPositions = json::required<std::vector<CameraKeyframe>>(json, "cameraPositions");
    metadata.cursorClicks = json::required<std::vector<CursorClick>>(json, "cursorClicks");
    metadata.cursorPositions = json::required<std::vector<CursorPosition>>(json, "cursorPositions");
    // Read as optional, so a recording whose background was never chosen still loads.
    metadata.backgroundSettings = json::optional<BackgroundSettings>(json, "backgroundSettings");
}

} // namespace qv
