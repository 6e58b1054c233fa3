#pragma once
// Container of a recording; its raw value is also the extension of the recording's file.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class OutputFormat { mov, mp4 };

inline constexpr std::array<OutputFormat, 2> kAllOutputFormats { OutputFormat::mov,
    OutputFormat::mp4 };

constexpr std::string_view rawValue(OutputFormat format)
{
    return format == OutputFormat::mov ? "mov" : "mp4";
}

// Case-sensitive: "MOV" names no format.
constexpr std::optional<OutputFormat> outputFormatFromRawValue(std::string_view raw)
{
    for (OutputFormat format : kAllOutputFormats)
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

constexpr std::string_view displayName(OutputFormat format)
{
    return format == OutputFormat::mov ? "MOV" : "MP4";
}

} // namespace qv
