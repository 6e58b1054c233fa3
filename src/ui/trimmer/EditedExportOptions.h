#pragma once
// The edited export's options from the trimmer window's settings: what its export button asks
// for, and what its preview draws.

#include "export/VideoTrimmerExports.h"

namespace qv::ui {

struct TrimmerSettings;

VideoTrimmerExports::EditedOptions editedExportOptions(const TrimmerSettings& settings);

} // namespace qv::ui
