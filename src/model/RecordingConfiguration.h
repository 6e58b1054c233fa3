#pragma once
// Every option of one recording, carried from the window that starts it to the coordinator,
// which keeps it for the whole recording and hands parts of it to the engines and writers.
// A start flow builds it with the defaults below, copies the user's settings into the fields it
// manages and loads the studio switches (RecordingConfigurationLoader). A plain value; main
// thread by use, any thread by type.

#include "model/BackgroundType.h"
#include "model/OutputFormat.h"
#include "model/RecordingMode.h"
#include "model/ResolutionMode.h"
#include "model/StudioRecordingConfiguration.h"
#include "model/VideoEncoder.h"
#include "model/VideoQuality.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

struct RecordingConfiguration {
    RecordingConfiguration(RecordingMode mode_, std::filesystem::path outputDirectory_)
        : mode(std::move(mode_))
        , outputDirectory(std::move(outputDirectory_))
    {
    }

    RecordingMode mode;
    ResolutionMode resolution = ResolutionMode::normal;
    int frameRate = 60;
    VideoQuality videoQuality = VideoQuality::high;
    VideoEncoder encoder = VideoEncoder::h265;
    OutputFormat outputFormat = OutputFormat::mov;
    bool showCursor = false;
    bool highlightCursor = false;
    bool recordSystemAudio = true;
    bool recordMicrophone = false;
    std::optional<std::string> microphoneDevice; // the chosen microphone's identifying text
    bool enableAEC = false;
    bool separateAudioTracks = false;
    bool recordCamera = false;
    std::optional<std::string> cameraDevice; // the chosen camera's identifying text
    BackgroundType backgroundColor = BackgroundType::wallpaper;
    int countdown = 0; // seconds before the start; 0: none
    int autoStopMinutes = 0; // stop after this many minutes; 0: never
    bool preventSleep = true;
    std::filesystem::path outputDirectory;
    std::optional<StudioRecordingConfiguration> studioConfig; // absent when no studio switch is on
};

} // namespace qv
