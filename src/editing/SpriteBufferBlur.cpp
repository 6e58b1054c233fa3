// The sprite's blurs: a separable Gaussian, and a directional smear done as a shear that turns
// lines along the direction into rows, a running-sum box along the rows and the shear undone,
// so its cost does not grow with its radius. Both can take a move by a fraction of a pixel in
// the same passes.

#include "editing/SpriteBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qv {

namespace {

// Blurs reach at most this far: a larger request comes only from broken settings and would
// otherwise allocate without bound.
constexpr double kMaxReach = 256;

bool isUsableMove(double dx, double dy)
{
    return std::isfinite(dx) && std::isfinite(dy) && std::abs(dx) <= 1e6 && std::abs(dy) <= 1e6;
}

} // namespace

SpriteBuffer SpriteBuffer::transposed() const
{
    SpriteBuffer result(m_height, m_width, m_channels, m_originY, m_originX);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            for (int c = 0; c < m_channels; ++c) {
                result.m_pixels[static_cast<std::size_t>((x * m_height + y) * m_channels + c)]
                    = m_pixels[static_cast<std::size_t>((y * m_width + x) * m_channels + c)];
            }
        }
    }
    return result;
}

SpriteBuffer SpriteBuffer::gaussianBlurred(double sigma, double dx, double dy) const
{
    if (!(sigma >= 0.05) || isEmpty())
        return shifted(dx, dy);
    if (!isUsableMove(dx, dy))
        return {};
    sigma = std::min(sigma, kMaxReach / 3);
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    const auto fx = static_cast<float>(dx - wholeX), fy = static_cast<float>(dy - wholeY);
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> weights;
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const auto w = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        weights.push_back(w);
        total += w;
    }
    // Each pass also moves by its axis's fraction: the kernel convolved with (1 − f, f).
    const auto pass = [&](float fraction, bool horizontal) {
        std::vector<Tap> taps;
        for (int i = -reach; i <= reach + 1; ++i) {
            const std::size_t at = static_cast<std::size_t>(i + reach);
            const float here = i <= reach ? weights[at] : 0;
            const float before = i > -reach ? weights[at - 1] : 0;
            const float w = ((1 - fraction) * here + fraction * before) / total;
            if (w > 0)
                taps.push_back(horizontal ? Tap { i, 0, w } : Tap { 0, i, w });
        }
        return taps;
    };
    SpriteBuffer result = convolved(pass(fx, true)).convolved(pass(fy, false));
    result.m_originX += static_cast<int>(wholeX);
    result.m_originY += static_cast<int>(wholeY);
    return result;
}

SpriteBuffer SpriteBuffer::directionalBlurred(
    double radius, double angle, double dx, double dy) const
{
    if (isEmpty() || !(radius > 0) || !std::isfinite(angle))
        return shifted(dx, dy);
    if (!isUsableMove(dx, dy))
        return {};
    radius = std::min(radius, kMaxReach);
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    if (std::abs(cosA) < std::abs(sinA)) {
        // Mostly vertical: the same smear on the transposed picture.
        return transposed().directionalBlurred(radius, std::atan2(cosA, sinA), dy, dx).transposed();
    }
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    SpriteBuffer result = m_channels == 1
        ? smearAlongX<1>(sinA / cosA, radius * std::abs(cosA), dx - wholeX, dy - wholeY)
        : smearAlongX<4>(sinA / cosA, radius * std::abs(cosA), dx - wholeX, dy - wholeY);
    result.m_originX += static_cast<int>(wholeX);
    result.m_originY += static_cast<int>(wholeY);
    return result;
}

namespace {

// A pixel as one value: a float for a shadow, an SSE register of four for colour.
typedef float Four __attribute__((vector_size(16)));
template <int Channels> using Pixel = std::conditional_t<Channels == 1, float, Four>;

template <int Channels> Pixel<Channels> load(const float* at)
{
    Pixel<Channels> value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <int Channels> void store(float* at, Pixel<Channels> value)
{
    std::memcpy(at, &value, sizeof value);
}

// Moves each column of a picture (width × height, row after row) down by its own amount
// `shift[x]` pixels, by linear interpolation, into `out` (width × outHeight, zeroed), whose row 0
// lies at row `top` of the source's rows.
template <int Channels>
void shiftColumns(const float* in, int width, int height, float* out, int outHeight, int top,
    const std::vector<double>& shift)
{
    for (int x = 0; x < width; ++x) {
        // Output row r reads source rows a and a + 1, a = first + r.
        const double source = top - shift[static_cast<std::size_t>(x)];
        const int first = static_cast<int>(std::floor(source));
        const auto f = static_cast<float>(source - first);
        const auto sourceAt = [&](int row) { return in + (row * width + x) * Channels; };
        const auto outAt = [&](int r) { return out + (r * width + x) * Channels; };
        // Rows where both sources exist, then the two edges where only one does.
        const int from = std::max(0, -first), to = std::min(outHeight, height - 1 - first);
        for (int r = from; r < to; ++r) {
            const int a = first + r;
            store<Channels>(outAt(r),
                (1 - f) * load<Channels>(sourceAt(a)) + f * load<Channels>(sourceAt(a + 1)));
        }
        if (const int r = -1 - first; r >= 0 && r < outHeight)
            store<Channels>(outAt(r), f * load<Channels>(sourceAt(0)));
        if (const int r = height - 1 - first; r >= 0 && r < outHeight)
            store<Channels>(outAt(r), (1 - f) * load<Channels>(sourceAt(height - 1)));
    }
}

} // namespace

template <int Channels>
SpriteBuffer SpriteBuffer::smearAlongX(double slope, double reach, double fx, double fy) const
{
    // Pixel-space columns X are sheared up by shear(X), which turns lines along the direction
    // into rows.
    const int reference = m_originX + m_width / 2;
    const auto shear = [&](int column) { return (column - reference) * slope; };

    // 1. Sheared: S(X, Y) = In(X, Y + shear(X)).
    const double lowShear = std::min(shear(m_originX), shear(m_originX + m_width - 1));
    const double highShear = std::max(shear(m_originX), shear(m_originX + m_width - 1));
    const int shearedTop = static_cast<int>(std::floor(m_originY - highShear)) - 1;
    const int shearedHeight
        = static_cast<int>(std::ceil(m_originY + m_height - lowShear)) + 1 - shearedTop;
    SpriteBuffer sheared(m_width, shearedHeight, Channels, m_originX, shearedTop);
    std::vector<double> shifts(static_cast<std::size_t>(m_width));
    for (int x = 0; x < m_width; ++x)
        shifts[static_cast<std::size_t>(x)] = m_originY - shear(m_originX + x);
    shiftColumns<Channels>(m_pixels.data(), m_width, m_height, sheared.m_pixels.data(),
        shearedHeight, shearedTop, shifts);

    // 2. A box along the rows: the smear is an even box over [fx − reach, fx + reach] read
    // through linear interpolation, so offset k weighs the box's integral of the tent around
    // k. That keeps the box's mean exactly and is the plain sub-pixel move at reach 0. The
    // inner offsets all weigh the same and come from a running sum; the few at the ends are
    // added on their own.
    const double low = fx - reach, high = fx + reach;
    const int first = static_cast<int>(std::floor(low)), last = static_cast<int>(std::ceil(high));
    const auto tentIntegral = [](double u) { // of the tent from −1 to u
        if (u <= -1)
            return 0.0;
        if (u <= 0)
            return (u + 1) * (u + 1) / 2;
        if (u <= 1)
            return 1 - (1 - u) * (1 - u) / 2;
        return 1.0;
    };
    const auto weightOf = [&](int k) {
        if (high - low < 1e-9) // no extent: the tent itself
            return std::max(0.0, 1 - std::abs(low - k));
        return (tentIntegral(high - k) - tentIntegral(low - k)) / (high - low);
    };
    // Offsets whose whole tent lies inside the box weigh 1 / (2 · reach).
    const int innerFirst = static_cast<int>(std::ceil(low + 1));
    const int innerLast = static_cast<int>(std::floor(high - 1));
    const bool hasInner = innerFirst <= innerLast;
    const auto innerWeight = hasInner ? static_cast<float>(1 / (high - low)) : 0.0f;
    struct EndTap {
        int k;
        float weight;
    };
    std::vector<EndTap> ends;
    for (int k = first; k <= last; ++k) {
        if (hasInner && k >= innerFirst && k <= innerLast)
            continue;
        if (const double w = weightOf(k); w > 1e-7)
            ends.push_back({ k, static_cast<float>(w) });
    }
    const int span = last - first;
    const int boxWidth = m_width + span;
    SpriteBuffer boxed(boxWidth, shearedHeight, Channels, m_originX + first, shearedTop);
    {
        // A row with `span` zeros on each side, and its running sums. Box column u (pixel
        // space m_originX + first + u) takes offset k from extended column u + first − k + span.
        const int extended = m_width + 2 * span;
        std::vector<float> row(static_cast<std::size_t>(extended * Channels), 0.0f);
        std::vector<float> sums(static_cast<std::size_t>((extended + 1) * Channels), 0.0f);
        const auto column = [&](int u, int k) { return u + first - k + span; };
        for (int r = 0; r < shearedHeight; ++r) {
            std::copy_n(&sheared.m_pixels[static_cast<std::size_t>(r * m_width * Channels)],
                m_width * Channels, &row[static_cast<std::size_t>(span * Channels)]);
            Pixel<Channels> total {};
            for (int j = 0; j < extended; ++j) {
                store<Channels>(&sums[static_cast<std::size_t>((j + 1) * Channels)],
                    total += load<Channels>(&row[static_cast<std::size_t>(j * Channels)]));
            }
            float* out = &boxed.m_pixels[static_cast<std::size_t>(r * boxWidth * Channels)];
            for (int u = 0; u < boxWidth; ++u) {
                Pixel<Channels> value {};
                for (const EndTap& tap : ends) {
                    value += tap.weight
                        * load<Channels>(
                            &row[static_cast<std::size_t>(column(u, tap.k) * Channels)]);
                }
                if (hasInner) {
                    // Offsets innerFirst ... innerLast: columns column(u, innerLast) onwards.
                    value += innerWeight
                        * (load<Channels>(&sums[static_cast<std::size_t>(
                               (column(u, innerFirst) + 1) * Channels)])
                            - load<Channels>(
                                &sums[static_cast<std::size_t>(column(u, innerLast) * Channels)]));
                }
                store<Channels>(out + u * Channels, value);
            }
        }
    }

    // 3. The shear undone, with the fraction of the move down: Out(X, Y) = B(X, Y − shear(X) −
    // down). The box's move by fx along the direction also moved it fx · slope down, which
    // `down` takes back.
    const double down = fy - fx * slope;
    // Offset k lands k · slope + down rows lower; linear interpolation reaches a row further.
    const double lowDrop = std::min(first * slope, last * slope) + down;
    const double highDrop = std::max(first * slope, last * slope) + down;
    const int top = static_cast<int>(std::floor(m_originY + lowDrop)) - 1;
    const int height = static_cast<int>(std::ceil(m_originY + m_height + highDrop)) + 1 - top;
    SpriteBuffer result(boxWidth, height, Channels, boxed.m_originX, top);
    shifts.resize(static_cast<std::size_t>(boxWidth));
    for (int u = 0; u < boxWidth; ++u)
        shifts[static_cast<std::size_t>(u)] = shearedTop + shear(boxed.m_originX + u) + down;
    shiftColumns<Channels>(boxed.m_pixels.data(), boxWidth, shearedHeight, result.m_pixels.data(),
        height, top, shifts);
    return result;
}

} // namespace qv
