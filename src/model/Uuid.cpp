/*
 * Creates random identifiers and converts them to and from their hyphenated text, where byte 0
 * comes first and the high half of each byte precedes the low half.
 */
#include "model/Uuid.h"

#include "model/HexDigit.h"

#include <random>
#include <sys/random.h>

namespace qv {

Uuid Uuid::create()
{
    std::array<std::uint8_t, 16> bytes {};
    // Straight from the kernel: a generator kept in the process would hand a forked child the
    // parent's next identifiers, and two processes would make the same file names.
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // Used only when the kernel call fails or gives fewer than 16 bytes. Each thread seeds its
        // own generator once, so no lock is needed, and two 64-bit values overwrite all the bytes.
        thread_local std::mt19937_64 generator = [] {
            std::random_device device;
            std::seed_seq seed { device(), device(), device(), device(), device(), device() };
            return std::mt19937_64(seed);
        }();
        for (int half = 0; half < 2; ++half) {
            std::uint64_t value = generator();
            for (int i = 0; i < 8; ++i)
                bytes[half * 8 + i] = static_cast<std::uint8_t>(value >> (i * 8));
        }
    }
    // Only the top bits change: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    // The exact length keeps text[i + 1] in range, as the last pair starts at 34. Four hyphens
    // leave 32 digits, which fill the 16 bytes exactly.
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, where
        // fromString expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 0x0F];
    }
    return text;
}

} // namespace qv
