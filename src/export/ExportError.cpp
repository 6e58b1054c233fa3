/*
 * Builds the exporter's own errors, pairing each case with a fixed sentence and a positive code.
 */
#include "export/ExportError.h"

namespace qv {

ExportError ExportError::exporter(Kind kind, const std::optional<std::string>& underlying)
{
    std::string text;
    switch (kind) {
    case Kind::exportFailed:
        text = "The export failed";
        break;
    case Kind::invalidAssets:
        text = "The recording has no video to export";
        break;
    case Kind::compositionFailed:
        text = "The export could not be set up";
        break;
    case Kind::cancelled:
        text = "The export was cancelled";
        break;
    }
    if (underlying && !underlying->empty())
        text += ": " + *underlying;
    // The code is the enumerator's position plus one, so exportFailed is 1 and cancelled 4;
    // reordering Kind changes the codes.
    return { kExporterDomain, static_cast<int>(kind) + 1, text, kind };
}

} // namespace qv
