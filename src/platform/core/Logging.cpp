/*
 * Defines the logging categories of namespace qv; QT_LOGGING_RULES can switch each by its quoted
 * name.
 */
#include "platform/core/Logging.h"

namespace qv {
Q_LOGGING_CATEGORY(lcPlatform, "qv.platform")
Q_LOGGING_CATEGORY(lcModel, "qv.model")
Q_LOGGING_CATEGORY(lcServices, "qv.services")
Q_LOGGING_CATEGORY(lcCapture, "qv.capture")
Q_LOGGING_CATEGORY(lcWriting, "qv.writing")
Q_LOGGING_CATEGORY(lcMetadata, "qv.metadata")
} // namespace qv
