#pragma once
// One logging category per layer, for our own warnings (the system's console lines go to
// standard output instead). Tests may install a message handler to assert on them.

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcModel)
Q_DECLARE_LOGGING_CATEGORY(lcServices)
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcWriting)
Q_DECLARE_LOGGING_CATEGORY(lcMetadata)
} // namespace qv
