#pragma once
// The rectangle the user last selected for an area recording, shared by the area selection
// windows. In memory only: each launch starts with no selection.
// Thread: main.

#include "platform/core/Geometry.h"

#include <optional>

namespace qv {

class AreaSelectionStorage {
public:
    static AreaSelectionStorage& shared();

    const std::optional<platform::Rect>& selectedArea() const { return m_selectedArea; }
    void setSelectedArea(const std::optional<platform::Rect>& area) { m_selectedArea = area; }

private:
    std::optional<platform::Rect> m_selectedArea;
};

} // namespace qv
