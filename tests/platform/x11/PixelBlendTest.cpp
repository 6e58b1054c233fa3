// A translucent window's pixels blended over a frame come out as a compositing manager blends
// them, exactly rounded, with every instruction set the processor has: runs of sixteen opaque or
// transparent pixels take a shortcut that must not swallow a translucent pixel among them, and
// nothing outside the window's rectangle changes.

#include "platform/x11/PixelBlend.h"
#include "platform/core/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using qv::platform::BlendInstructions;
using qv::platform::PixelBuffer;

namespace {

// x / 255 to the nearest (255 is odd, so there are no ties).
int rounded255(int x)
{
    // Adds one half before the division truncates: 127 gives 509 / 510 = 0 and 128 gives 511 / 510
    // = 1. Holds for x of zero or more.
    return (2 * x + 255) / 510;
}

// The comparisons rely on the enumerators running from narrowest to widest. A set the processor
// lacks is left out, because running its instructions would fault.
std::vector<BlendInstructions> instructionSets()
{
    std::vector<BlendInstructions> sets { BlendInstructions::Plain };
    if (qv::platform::widestBlendInstructions() >= BlendInstructions::Sse2)
        sets.push_back(BlendInstructions::Sse2);
    if (qv::platform::widestBlendInstructions() >= BlendInstructions::Avx2)
        sets.push_back(BlendInstructions::Avx2);
    return sets;
}

const char* nameOf(BlendInstructions set)
{
    switch (set) {
    case BlendInstructions::Plain:
        return "plain";
    case BlendInstructions::Sse2:
        return "SSE2";
    case BlendInstructions::Avx2:
        return "AVX2";
    }
    return "?";
}

// The frame beneath: colours of every value, 255 included, and an alpha byte left undefined.
uint8_t beneathAt(int x, int y, int c)
{
    // Depends on the position alone, so the expected value can be worked out again after the blend
    // has overwritten the frame. The pixel at 0,0 holds 0, 241, 226 and an alpha byte of 211.
    return static_cast<uint8_t>((x * 29 + y * 53 + c * 71) * 7 % 256);
}

// Without premultiplied, the colours ignore the alpha and are at least 160, so a sum can pass 255
// and has to saturate.
struct Pattern {
    const char* name;
    std::function<uint8_t(int x, int y)> alpha;
    bool premultiplied = true;
};

// A window 55 pixels wide (three runs of sixteen, a step of four and three alone) over a frame
// larger than it, at an offset.
TEST(PixelBlend, BlendsAsACompositorDoesOnEveryPathAndTouchesNothingElse)
{
    // Each window row ends in 12 bytes of padding, so a blend that stepped by the width instead of
    // the stride would drift from the second row on.
    constexpr int kW = 55, kH = 3, kDx = 5, kDy = 1, kStride = kW * 4 + 12;
    const std::vector<Pattern> patterns {
        { "every alpha", [](int x, int y) { return static_cast<uint8_t>(x * 37 + y * 11); } },
        { "opaque runs with a translucent last pixel",
            [](int x, int) { return static_cast<uint8_t>(x == 31 ? 128 : 255); } },
        { "transparent runs with a faint first pixel",
            [](int x, int) { return static_cast<uint8_t>(x == 32 ? 1 : 0); } },
        { "an opaque run, a transparent run, then every alpha",
            [](int x, int) {
                // At x 32 the product 288 wraps to 32, and alpha then climbs by 9 a pixel to 230
                // at x 54.
                return static_cast<uint8_t>(x < 16 ? 255 : x < 32 ? 0 : x * 9);
            } },
        { "transparent pixels holding colour", [](int, int) { return uint8_t { 0 }; }, false },
        { "colours beyond their alpha",
            [](int x, int y) { return static_cast<uint8_t>(x * 5 + y * 80); }, false },
    };
    for (const Pattern& pattern : patterns) {
        // The 0xEE left in the padding shows up as wrong pixels if a row is read past its width.
        std::vector<uint8_t> window(static_cast<size_t>(kStride) * kH, 0xEE);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = window.data() + y * kStride + x * 4;
                const uint8_t a = pattern.alpha(x, y);
                for (int c = 0; c < 3; ++c) {
                    const int colour = (x * 13 + y * 31 + c * 97) % 256;
                    // Scaling by alpha and rounding keeps each colour at or below its alpha, as
                    // premultiplied pixels require.
                    p[c] = static_cast<uint8_t>(
                        pattern.premultiplied ? rounded255(colour * a) : std::max(colour, 160));
                }
                p[3] = a;
            }
        // Without alpha the window's fourth byte must be ignored and its pixels count as opaque.
        // The opacities take both ends, their neighbours and a middle value, where a shortcut for
        // full or zero opacity could catch too much.
        for (const BlendInstructions set : instructionSets())
            for (const bool hasAlpha : { true, false })
                for (const int opacity : { 255, 254, 128, 1, 0 }) {
                    SCOPED_TRACE(std::string(pattern.name) + ", " + nameOf(set)
                        + (hasAlpha ? ", 32-bit" : ", 24-bit") + ", opacity "
                        + std::to_string(opacity));
                    // The blend works in place, so each combination starts from a fresh frame.
                    PixelBuffer frame(kW + 11, kH + 2);
                    for (int y = 0; y < frame.height(); ++y)
                        for (int x = 0; x < frame.width(); ++x)
                            for (int c = 0; c < 4; ++c)
                                frame.row(y)[x * 4 + c] = beneathAt(x, y, c);
                    qv::platform::blendOverUsing(set, window.data(), kStride, kW, kH, frame, kDx,
                        kDy, hasAlpha, static_cast<uint8_t>(opacity));
                    int wrong = 0;
                    for (int y = 0; y < frame.height(); ++y)
                        for (int x = 0; x < frame.width(); ++x) {
                            uint8_t expected[4];
                            const bool inside
                                = x >= kDx && x < kDx + kW && y >= kDy && y < kDy + kH;
                            for (int c = 0; c < 4; ++c)
                                expected[c] = beneathAt(x, y, c);
                            if (inside) {
                                const uint8_t* p
                                    = window.data() + (y - kDy) * kStride + (x - kDx) * 4;
                                // Opacity scales alpha and colour separately, and each product is
                                // rounded before the sum. For a 24-bit pixel at opacity 128, a is
                                // 128; a colour of 200 becomes 100, a 100 beneath becomes 50, and
                                // the result is 150.
                                const int a = rounded255((hasAlpha ? p[3] : 255) * opacity);
                                for (int c = 0; c < 3; ++c)
                                    expected[c] = static_cast<uint8_t>(std::min(255,
                                        rounded255(p[c] * opacity)
                                            + rounded255(expected[c] * (255 - a))));
                                // Inside the rectangle the alpha byte becomes 255 even where
                                // nothing shows, as at opacity 0, which leaves the colours as they
                                // were. Outside it the undefined byte must survive.
                                expected[3] = 255;
                            }
                            const uint8_t* got = frame.row(y) + x * 4;
                            // The count rises only on a mismatch; the first three are described
                            // and the rest only counted. The unary plus prints the bytes as
                            // numbers instead of characters.
                            if (!std::equal(expected, expected + 4, got) && ++wrong <= 3)
                                ADD_FAILURE()
                                    << "pixel " << x << "," << y << " B " << +got[0] << " G "
                                    << +got[1] << " R " << +got[2] << " A " << +got[3]
                                    << ", expected " << +expected[0] << " " << +expected[1] << " "
                                    << +expected[2] << " " << +expected[3];
                        }
                    EXPECT_EQ(wrong, 0);
                }
    }
}

// Every premultiplied colour and alpha over every colour beneath rounds as exact arithmetic does.
TEST(PixelBlend, EveryColourAndAlphaOverEveryColourBeneathRoundsExactly)
{
    // One window row holds 256 colours for the current alpha, and frame row y holds the value y,
    // so a single blend covers 256 by 256 pairs.
    std::vector<uint8_t> window(256 * 4);
    PixelBuffer frame(256, 256);
    for (const BlendInstructions set : instructionSets())
        for (int a = 0; a < 256; ++a) {
            for (int x = 0; x < 256; ++x) {
                // All three channels stay within the alpha, each in its own order, so a mix-up of
                // channels shows. With a 100 and x 30 they are 30, 70 and 11.
                const uint8_t colour = static_cast<uint8_t>(std::min(x, a));
                window[x * 4] = colour;
                window[x * 4 + 1] = static_cast<uint8_t>(a - colour);
                window[x * 4 + 2] = static_cast<uint8_t>(a * x / 255);
                window[x * 4 + 3] = static_cast<uint8_t>(a);
            }
            // Refilled for each alpha, since the previous blend changed the frame.
            for (int y = 0; y < 256; ++y)
                std::fill(frame.row(y), frame.row(y) + 256 * 4, static_cast<uint8_t>(y));
            // Every row blends the same window row over its own colour beneath.
            qv::platform::blendOverUsing(set, window.data(), 0, 256, 256, frame, 0, 0, true, 255);
            int wrong = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // No clamp is needed: the colour is at most a and the rounded share from
                        // beneath at most 255 - a.
                        const int expected = window[x * 4 + c] + rounded255(y * (255 - a));
                        if (frame.row(y)[x * 4 + c] != expected)
                            ++wrong;
                    }
            // Stops the whole test at the first alpha that fails, so one fault is not reported up
            // to 256 times for a set.
            ASSERT_EQ(wrong, 0) << nameOf(set) << ", alpha " << a;
        }
}

} // namespace
