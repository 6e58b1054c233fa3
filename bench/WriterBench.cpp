// Feeds synthetic moving frames and a tone through MediaWriter as fast as the writer takes
// them, then finishes the file. One closing line: frames, seconds of wall time, frames per
// second and CPU time of the whole process.
//
//   writer_bench --output FILE --seconds S --width W --height H --fps F
//                [--codec h264|h265|prores4444] [--audio-tracks 0|1|2]

#include "writing/MediaWriter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace qv;
using platform::MediaTime;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: writer_bench --output FILE --seconds S --width W --height H "
                         "--fps F [--codec h264|h265|prores4444] [--audio-tracks 0|1|2]\n");
    return 2;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A bar sweeping across a gradient, so the encoder sees motion every frame.
platform::PixelBufferRef movingFrame(int w, int h, int index, int count)
{
    auto pixels = std::make_shared<platform::PixelBuffer>(w, h);
    const int barX = (w * index) / count;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pixels->row(y);
        for (int x = 0; x < w; ++x) {
            const bool bar = x >= barX && x < barX + w / 16;
            row[4 * x + 0] = bar ? 255 : static_cast<uint8_t>(x * 255 / w);
            row[4 * x + 1] = bar ? 255 : static_cast<uint8_t>(y * 255 / h);
            row[4 * x + 2] = bar ? 255 : static_cast<uint8_t>((x + y + index * 4) & 0xff);
            row[4 * x + 3] = 255;
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output, codec = "h264";
    double seconds = 0;
    int width = 0, height = 0, fps = 0, audioTracks = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--output") output = value;
        else if (key == "--seconds") seconds = std::atof(value);
        else if (key == "--width") width = std::atoi(value);
        else if (key == "--height") height = std::atoi(value);
        else if (key == "--fps") fps = std::atoi(value);
        else if (key == "--codec") codec = value;
        else if (key == "--audio-tracks") audioTracks = std::atoi(value);
        else return usage();
    }
    if (output.empty() || seconds <= 0 || width <= 0 || height <= 0 || fps <= 0
        || audioTracks < 0 || audioTracks > 2
        || (codec != "h264" && codec != "h265" && codec != "prores4444"))
        return usage();

    MediaWriter::WriterConfiguration config;
    config.outputURL = output;
    config.outputFormat = output.size() > 4 && output.substr(output.size() - 4) == ".mp4"
                              ? OutputFormat::mp4
                              : OutputFormat::mov;
    MediaWriter::WriterConfiguration::VideoSettings video;
    video.width = width;
    video.height = height;
    video.frameRate = fps;
    video.codec = codec == "h265" ? VideoEncoder::h265 : VideoEncoder::h264;
    video.quality = VideoQuality::high;
    video.colorSpace = MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings{
        "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2"};
    if (codec == "prores4444") {
        video.hasAlphaChannel = true;
        video.alphaCodec = AlphaVideoCodec::proRes4444;
    }
    config.videoSettings = video;
    config.separateAudioTracks = audioTracks == 2;

    MediaWriter writer;
    try {
        writer.configure(config);
        writer.startWriting();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer_bench: %s\n", e.what());
        return 1;
    }

    constexpr int kDistinctFrames = 60;
    std::vector<platform::PixelBufferRef> frames;
    for (int i = 0; i < kDistinctFrames; ++i)
        frames.push_back(movingFrame(width, height, i, kDistinctFrames));
    const int audioPerFrame = 48000 / fps;

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    const int total = static_cast<int>(std::lround(seconds * fps));
    writer.startSession(MediaTime::zero());
    int written = 0;
    for (int i = 0; i < total && !writer.hasFailed(); ++i) {
        const MediaTime pts(i, fps);
        auto frame = platform::SampleBuffer::video(frames[static_cast<size_t>(i % kDistinctFrames)],
                                                   pts, MediaTime(1, fps));
        while (!writer.appendVideoBuffer(frame) && !writer.hasFailed())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        ++written;
        for (int track = 0; track < audioTracks; ++track) {
            auto pcm = std::make_shared<platform::AudioPCMBuffer>(48000, 2, audioPerFrame);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < audioPerFrame; ++s)
                    pcm->channel(c)[s] = 0.2f * std::sin(2 * M_PI * 440
                                                         * (double(i) / fps + s / 48000.0));
            auto buffer = platform::SampleBuffer::audio(pcm, pts);
            while (!writer.appendAudioBuffer(buffer, track) && !writer.hasFailed())
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    try {
        writer.finishWritingAndWait();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer_bench: %s\n", e.what());
        return 1;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %d, seconds %.3f, fps %.1f, cpu %.3f s\n", written, wall,
                written / wall, cpuSeconds() - cpuStart);
    return 0;
}
