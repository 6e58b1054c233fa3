#pragma once
// A 128-bit identifier of records (events, keyframes, segments, clicks, samples). Its text form is
// 36 characters: upper-case hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens.
// A plain value: any thread.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Uuid {
public:
    // The nil identifier (all zero bits).
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {
    }

    // A new random (version 4) identifier.
    static Uuid create();
    // Reads the 36-character form; lower-case digits are accepted as well. Nothing for any
    // other text.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    bool isNil() const { return *this == Uuid(); }

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes {};
};

} // namespace qv

template <> struct std::hash<qv::Uuid> {
    std::size_t operator()(const qv::Uuid& id) const noexcept
    {
        std::size_t h = 1469598103934665603ull;
        for (auto b : id.bytes())
            h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
