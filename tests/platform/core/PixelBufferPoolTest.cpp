/*
 * Checks who owns media memory: pixel buffers that go back to their pool for reuse, and sample
 * buffers that share their audio data instead of copying it. Both tests compare pointers or write
 * through one handle and read through another.
 */
#include "platform/core/PixelBufferPool.h"
#include "platform/core/SampleBuffer.h"

#include <gtest/gtest.h>

using namespace qv::platform;

TEST(PixelBufferPool, RecyclesReturnedBuffersAndSurvivesItsOwnDeath)
{
    PixelBufferRef outlives;
    const uint8_t* firstMemory = nullptr;
    {
        PixelBufferPool pool(33, 10, 2);
        {
            auto a = pool.acquire();
            EXPECT_EQ(a->width(), 33);
            // 33 pixels take 132 bytes, so a row has to be padded to at least 192 to be a multiple
            // of 64.
            EXPECT_EQ(a->stride() % 64, 0);
            EXPECT_GE(a->stride(), 33 * 4);
            firstMemory = a->data();
        }
        // Leaving the inner scope dropped the only reference, which put the buffer back in the
        // pool.
        EXPECT_EQ(pool.idleCount(), 1u);
        auto again = pool.acquire();
        EXPECT_EQ(again->data(), firstMemory);
        // Taken while the first buffer is still in use, and kept beyond the pool's scope on
        // purpose.
        outlives = pool.acquire();
    }
    // The pool is gone; dropping the buffer must simply free it.
    outlives->fill(1, 2, 3);
    outlives.reset();
}

TEST(SampleBuffer, AudioSharesSamplesAndDerivesDuration)
{
    auto pcm = std::make_shared<AudioPCMBuffer>(48000.0, 2, 1024);
    auto buffer = SampleBuffer::audio(pcm, MediaTime(10, 1));
    EXPECT_EQ(buffer->duration(), MediaTime(1024, 48000));
    pcm->channel(1)[5] = 0.5f;
    EXPECT_EQ(buffer->pcm()->channel(1)[5], 0.5f);
    auto moved = buffer->withTiming(MediaTime(3, 1), buffer->duration());
    EXPECT_EQ(moved->pcm(), buffer->pcm());
    EXPECT_EQ(moved->presentationTime(), MediaTime(3, 1));
}
