#pragma once
// Why an export failed: its domain, a code and the message the user sees.
// - "VideoTrimmer": the trimmer's own checks, negative codes ("No video loaded", -1; ...).
// - "AdvancedVideoExporter": the edited export's own failures (`Kind`), the underlying
//   message, when there is one, after the case's description.
// - "Export": a failure of the media below (reading, encoding, writing), with its own text.
// A cancelled export ends with the exporter's `cancelled`. A plain value: any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv {

struct ExportError {
    enum class Kind { exportFailed, invalidAssets, compositionFailed, cancelled };

    static constexpr const char* kTrimmerDomain = "VideoTrimmer";
    static constexpr const char* kExporterDomain = "AdvancedVideoExporter";
    static constexpr const char* kMediaDomain = "Export";

    std::string domain;
    int code = 0;
    std::string message;
    std::optional<Kind> kind; // the exporter's case

    static ExportError trimmer(int code, std::string message)
    {
        return { kTrimmerDomain, code, std::move(message), std::nullopt };
    }
    static ExportError exporter(Kind kind, const std::optional<std::string>& underlying = {});
    static ExportError media(std::string message)
    {
        return { kMediaDomain, -1, std::move(message), std::nullopt };
    }
    static ExportError cancelled() { return exporter(Kind::cancelled); }

    bool isCancelled() const { return kind == Kind::cancelled; }
    const std::string& localizedDescription() const { return message; }
    bool operator==(const ExportError&) const = default;
};

using ExportResult = std::variant<std::filesystem::path, ExportError>;
using SegmentsExportResult = std::variant<std::vector<std::filesystem::path>, ExportError>;

} // namespace qv
