#pragma once
// One entry of the window selector's lists: a window and its picture (one captured frame, or
// the placeholder). Shared by identity: a window over two displays is one entry under both.
// Immutable; made on a worker, read on the main thread.

#include "platform/core/ShareableContent.h"

#include <QImage>

namespace qv::ui {

struct WindowThumbnail {
    QImage image;
    platform::ShareableWindow window;
};

} // namespace qv::ui
