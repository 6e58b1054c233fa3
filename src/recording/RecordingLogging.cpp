/*
 * Defines the Qt logging category "qv.recording", through which the recording layer's warnings are
 * filtered.
 */
#include "recording/RecordingLogging.h"

namespace qv {
Q_LOGGING_CATEGORY(lcRecording, "qv.recording")
} // namespace qv
