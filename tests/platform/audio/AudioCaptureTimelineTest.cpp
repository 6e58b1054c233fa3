// The capture timeline fed the way a capture feeds it: 10 ms stretches of a 440 Hz sine, each
// with the capture time the sound server measured for it, and a flush after each. The measured
// times are made up here, so drift, jitter and stalls are exact and the runs repeatable.

#include "platform/audio/AudioCaptureTimeline.h"
#include "platform/audio/AudioConversionError.h"

#include "AudioTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace qv::platform;

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStartNs = 1'000'000'000'000; // any HostClock time

struct Delivered {
    SampleBufferRef buffer;
    int64_t capturedEndNs; // measured time of the end of the input it came from
};

int64_t ns(const MediaTime& t)
{
    return t.convertScale(MediaTime::kDefaultTimescale).value();
}

// Feeds a sine at `rate` Hz with `channels` channels in 10 ms stretches. Stretch i was captured,
// by the measure, at start + i × 10 ms × (1 + drift) + jitter(i), plus `shiftMs(i)`.
class Source {
public:
    Source(int rate, int channels)
        : m_rate(rate)
        , m_channels(channels)
        , m_timeline(rate, channels, [this](const SampleBufferRef& b) {
            m_out.push_back({ b, m_capturedEndNs });
        })
    {
    }

    AudioCaptureTimeline& timeline() { return m_timeline; }
    const std::vector<Delivered>& delivered() const { return m_out; }

    void feed(int stretches, double drift, int64_t jitterNs = 0, int64_t shiftNs = 0)
    {
        const int frames = m_rate / 100;
        for (int i = 0; i < stretches; ++i, ++m_index) {
            std::vector<float> samples(size_t(frames * m_channels));
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < m_channels; ++c)
                    samples[size_t(f * m_channels + c)]
                        = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(m_sample + f) / m_rate));
            m_sample += frames;
            int64_t periodNs = int64_t(std::llround(10.0 * kMs * (1.0 + drift)));
            m_clockNs += periodNs;
            // Pseudo-random but repeatable, within ±jitterNs.
            int64_t jitter = jitterNs ? (m_index * 7919 % 2001 - 1000) * jitterNs / 1000 : 0;
            int64_t captured = kStartNs + shiftNs + m_clockNs - periodNs + jitter;
            m_capturedEndNs = kStartNs + shiftNs + m_clockNs;
            m_timeline.add(samples.data(), frames, captured);
            m_timeline.flush();
            m_largestCorrection
                = std::max(m_largestCorrection, std::fabs(m_timeline.rateCorrection()));
        }
    }
    // Lets `ms` of capture time pass without a stretch (a stall).
    void skip(int64_t ms) { m_clockNs += ms * kMs; }
    int64_t clockNs() const { return kStartNs + m_clockNs; }
    double largestCorrection() const { return m_largestCorrection; }

private:
    int m_rate;
    int m_channels;
    int64_t m_sample = 0;
    int64_t m_index = 0;
    int64_t m_clockNs = 0;
    int64_t m_capturedEndNs = 0;
    double m_largestCorrection = 0.0;
    std::vector<Delivered> m_out;
    AudioCaptureTimeline m_timeline;
};

// Every buffer from `from` to `to` starts exactly where the count of samples before it says.
void expectContiguous(const std::vector<Delivered>& out, size_t from, size_t to)
{
    ASSERT_LT(from, to);
    int64_t firstNs = ns(out[from].buffer->presentationTime());
    int64_t frames = 0;
    for (size_t i = from; i < to; ++i) {
        const auto& b = out[i].buffer;
        ASSERT_EQ(ns(b->presentationTime()), firstNs + frames * 1'000'000'000 / 48000)
            << "buffer " << i;
        EXPECT_EQ(b->duration(), MediaTime(b->sampleCount(), 48000));
        frames += b->sampleCount();
    }
}

// Largest distance between where a buffer ends and when its input was measured to end.
int64_t worstTrackingNs(const std::vector<Delivered>& out, size_t from, size_t to)
{
    int64_t worst = 0;
    for (size_t i = from; i < to; ++i) {
        const auto& b = out[i].buffer;
        int64_t endNs = ns(b->presentationTime() + b->duration());
        worst = std::max<int64_t>(worst, std::llabs(endNs - out[i].capturedEndNs));
    }
    return worst;
}

} // namespace

TEST(AudioCaptureTimeline, FollowsADriftingCardByResamplingWithoutAJump)
{
    struct Case {
        int rate;
        int channels;
        double drift;
        int64_t jitterNs;
    };
    const Case cases[] = {
        { 44100, 1, +0.001, 0 }, // a card that runs 0.1 % slow against HostClock
        { 44100, 1, -0.001, 0 }, // and one that runs 0.1 % fast
        { 48000, 2, +0.001, 0 }, // the target rate itself is resampled too
        { 48000, 2, -0.001, kMs / 2 }, // measurements that jitter by half a millisecond
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.rate << " Hz, drift " << c.drift << ", jitter " << c.jitterNs);
        Source source(c.rate, c.channels);
        source.feed(6000, c.drift, c.jitterNs); // a minute
        const auto& out = source.delivered();
        ASSERT_GT(out.size(), 5900u);
        expectContiguous(out, 0, out.size());
        // The stamps stay with the measured capture time: within the loop's settling (about
        // 1.5 ms for a 0.1 % step) and the resampler's hold-back (under half a millisecond)...
        EXPECT_LT(worstTrackingNs(out, 0, out.size()), 3 * kMs);
        // ...and once the loop has learned the drift, within the hold-back and the jitter.
        EXPECT_LT(worstTrackingNs(out, out.size() - 2000, out.size()), kMs);
        // The loop has learned the drift (the last measurement's jitter moves it by up to 0.025 %).
        EXPECT_NEAR(source.timeline().rateCorrection(), c.drift, 0.0003);
        // Resampling keeps the sound: the tone is still a clean 440 Hz sine (the drift moves it
        // by 0.1 %, under half a hertz).
        std::vector<float> left;
        for (size_t i = out.size() - 200; i < out.size(); ++i)
            left.insert(left.end(), out[i].buffer->pcm()->planes[0].begin(),
                out[i].buffer->pcm()->planes[0].end());
        EXPECT_NEAR(qv::test::zeroCrossingHz(left, 48000.0), 440.0 / (1.0 + c.drift), 1.0);
        EXPECT_NEAR(qv::test::rms(left), 0.5 / std::sqrt(2.0), 0.01);
    }
}

TEST(AudioCaptureTimeline, AStallStartsANewTimelineAtTheMeasuredTime)
{
    struct Case {
        const char* what;
        int64_t shiftMs; // how far the measured time moves against the count at the stall
    };
    const Case cases[] = {
        { "half a second of lost data", 500 },
        { "a stretch handed over again", -100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source source(44100, 1);
        source.feed(500, 0.0);
        size_t before = source.delivered().size();
        source.feed(1000, 0.0, 0, c.shiftMs * kMs);
        const auto& out = source.delivered();
        expectContiguous(out, 0, before);
        const auto& last = out[before - 1].buffer;
        int64_t lastEndNs = ns(last->presentationTime() + last->duration());
        // The first buffer after the stall (buffers wholly before the last one's end are
        // dropped): a gap as long as the stall; or, for a stretch handed over again, no gap,
        // what overlaps the last buffer dropped.
        const size_t next = before;
        ASSERT_LT(next, out.size());
        int64_t gapNs = ns(out[next].buffer->presentationTime()) - lastEndNs;
        if (c.shiftMs > 0) {
            EXPECT_NEAR(double(gapNs), double(c.shiftMs * kMs), double(kMs));
        } else {
            EXPECT_GE(gapNs, 0);
            EXPECT_LT(gapNs, 1'000'000'000 / 48000) << "less than a sample";
        }
        for (size_t i = before; i < out.size(); ++i)
            EXPECT_GE(ns(out[i].buffer->presentationTime()), lastEndNs)
                << "stamps never run backwards";
        expectContiguous(out, next, out.size());
        EXPECT_LT(worstTrackingNs(out, next + 50, out.size()), kMs);
        EXPECT_NEAR(source.timeline().rateCorrection(), 0.0, 0.0002) << "a stall is not drift";
    }
}

TEST(AudioCaptureTimeline, AStepShortOfAStallIsPulledInGentlyAndTeachesNoDrift)
{
    // The measured time moves by 20 ms at once (a latency report that changed) and stays there.
    Source source(44100, 1);
    source.feed(500, 0.0);
    source.feed(5500, 0.0, 0, 20 * kMs);
    const auto& out = source.delivered();
    expectContiguous(out, 0, out.size());
    // Pulled in at an inaudible rate (the loop adds a little while it settles the rest).
    EXPECT_LT(source.largestCorrection(), AudioCaptureTimeline::kMaxPullCorrection + 0.0001);
    EXPECT_LT(worstTrackingNs(out, out.size() - 2000, out.size()), kMs);
    EXPECT_NEAR(source.timeline().rateCorrection(), 0.0, 0.0001);
}

TEST(AudioCaptureTimeline, AStretchThatCannotBeConvertedIsDroppedAndLeavesAGap)
{
    Source source(44100, 1);
    source.feed(100, 0.0);
    const auto& out = source.delivered();
    size_t before = out.size();
    const auto& last = out.back().buffer;
    int64_t lastEndNs = ns(last->presentationTime() + last->duration());

    // More frames than one conversion can take: no room is made for them, nothing is read.
    float sample = 0.0f;
    int64_t lostAt = source.clockNs();
    try {
        source.timeline().add(&sample, int64_t(INT_MAX) + 1, lostAt);
        FAIL() << "an unconvertible stretch was taken";
    } catch (const AudioConversionError& e) {
        EXPECT_EQ(e.kind(), AudioConversionError::Kind::bufferNotCreated);
        EXPECT_STREQ(e.what(),
            "Cannot make room for converted audio: 2147483648 frames are more than one "
            "conversion takes");
    }
    source.timeline().flush();
    source.skip(50); // the lost stretch's own time
    source.feed(100, 0.0);
    ASSERT_GT(out.size(), before);
    int64_t gapNs = ns(out[before].buffer->presentationTime()) - lastEndNs;
    EXPECT_NEAR(double(gapNs), 50.0 * kMs, double(kMs)) << "the lost stretch becomes a gap";
    expectContiguous(out, before, out.size());
}
