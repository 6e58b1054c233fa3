#pragma once
// What a PulseAudio sink played, read from its monitor by a record stream of the test's own in
// 32-bit float at 48 kHz, and where each sample lies on the host clock (CLOCK_MONOTONIC, as
// HostClock). Nothing of ours converts the sound on the way: a capture of ours resamples it to
// follow the sound card's clock, which rings above a clipped peak where the sound breaks off.
// (The server converts a sink of another format, delaying the sound by a fraction of a
// millisecond.)
//
// A sample is placed by the promptest read around it. A monitor hands a sample over as soon as
// its sink mixes it, which a null sink does by the monotonic clock a few milliseconds before it
// plays it; a busy machine only reads it later, never earlier. So the read that came soonest
// after its data shows the sink's own pace, where a latency the server reports or foretells can
// be tens of milliseconds off on a loaded machine.
//
// Needs libpulse-simple. Thread: the owner's; the reads run on a thread of their own until stop().

#include "TestSupport.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

namespace qv::test {

class SinkMonitor {
public:
    static constexpr int kRate = 48000;

    struct Played {
        std::vector<float> left; // the first channel
        // After each read: the frames read in all, and the host time (seconds) it returned.
        std::vector<std::pair<size_t, double>> reads;

        // The host time (seconds) at which the sink mixed frame `index`, from the promptest
        // read within half a second of it.
        double hostAt(size_t index) const { return anchorNear(index) + double(index) / kRate; }
        // The frame the sink mixed at host time `seconds` (0 before the first).
        size_t indexAt(double seconds) const
        {
            // The anchor of the place the time points to without it is close enough to choose
            // the reads by.
            const double guess = (seconds - anchorNear(left.size())) * kRate;
            const double at = (seconds - anchorNear(size_t(std::max(0.0, guess)))) * kRate;
            return at <= 0 ? 0 : size_t(at);
        }

    private:
        double anchorNear(size_t index) const
        {
            double anchor = std::numeric_limits<double>::infinity();
            for (const auto& [frames, host] : reads)
                if (frames + kRate / 2 >= index && frames <= index + kRate / 2)
                    anchor = std::min(anchor, host - double(frames) / kRate);
            if (anchor == std::numeric_limits<double>::infinity())
                for (const auto& [frames, host] : reads)
                    anchor = std::min(anchor, host - double(frames) / kRate);
            return anchor == std::numeric_limits<double>::infinity() ? 0 : anchor;
        }
    };

    // Starts reading `sink`'s monitor with `channels` channels (the sink's own count keeps the
    // server from mixing them); throws std::runtime_error when the server refuses.
    explicit SinkMonitor(const std::string& sink, int channels = 1)
        : m_channels(channels)
    {
        const pa_sample_spec format { PA_SAMPLE_FLOAT32LE, uint32_t(kRate), uint8_t(channels) };
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        // Small fragments keep the sink mixing in small blocks: a sample is mixed, and read,
        // little ahead of its playing.
        attr.fragsize = uint32_t(pa_usec_to_bytes(5'000, &format));
        int error = 0;
        m_stream = pa_simple_new(nullptr, "qvtest sink monitor", PA_STREAM_RECORD,
            (sink + ".monitor").c_str(), "monitor", &format, nullptr, &attr, &error);
        if (!m_stream)
            throw std::runtime_error("cannot read " + sink + ".monitor: " + pa_strerror(error));
        m_reader = std::thread([this] { read(); });
    }
    ~SinkMonitor()
    {
        stop();
        pa_simple_free(m_stream);
    }
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    size_t frames()
    {
        std::lock_guard lock(m_mutex);
        return m_played.left.size();
    }
    // Waits (spinning the event loop) until `seconds` beyond what is read now are read.
    bool recordFurther(double seconds)
    {
        const size_t until = frames() + size_t(seconds * kRate);
        return waitUntil([&] { return frames() >= until; }, std::chrono::seconds(20));
    }
    // Stops reading; what was read. Fails when a read failed.
    Played stop()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        std::lock_guard lock(m_mutex);
        if (!m_error.empty())
            throw std::runtime_error("reading the sink failed: " + m_error);
        return m_played;
    }

private:
    static double hostSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    void read()
    {
        std::vector<float> block(size_t(m_channels) * kRate / 200); // 5 ms
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_stream, block.data(), block.size() * sizeof(float), &error) < 0) {
                std::lock_guard lock(m_mutex);
                m_error = pa_strerror(error);
                return;
            }
            const double now = hostSeconds();
            std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < block.size(); i += size_t(m_channels))
                m_played.left.push_back(block[i]);
            m_played.reads.emplace_back(m_played.left.size(), now);
        }
    }

    const int m_channels;
    pa_simple* m_stream = nullptr;
    std::atomic<bool> m_stop { false };
    std::thread m_reader;
    std::mutex m_mutex;
    Played m_played;
    std::string m_error;
};

} // namespace qv::test
