#pragma once
// The recording layer's logging category, for its own warnings (the system's console lines go
// to standard output instead).

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
} // namespace qv
