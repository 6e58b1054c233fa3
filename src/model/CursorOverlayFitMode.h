#pragma once
// How a source picture is placed in a frame: wholly inside it with bars (`aspectFit`), or
// covering it and overflowing where the aspect ratios differ (`aspectFill`).

namespace qv {

enum class CursorOverlayFitMode { aspectFit, aspectFill };

} // namespace qv
