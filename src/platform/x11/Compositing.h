#pragma once
// Whether a compositing manager runs on the X server (someone owns _NET_WM_CM_S<screen>):
// without one, translucent windows show black where they should let the desktop through.
// Thread: any (opens its own short connection).

#include <string>

namespace qv::platform {

bool hasCompositingManager(const std::string& displayName = {});

} // namespace qv::platform
