#pragma once
// The rectangle the user last selected for an area recording, shared by the area selection
// windows: in the display's pixels, from its bottom-left corner, as the capture takes it. In
// memory only: each launch starts with no selection. Every write that changes it is announced,
// so the overlay shows what the Resize sheet typed and the panel's size label follows a drag.
// Thread: main.

#include "platform/core/Geometry.h"

#include <QObject>

#include <optional>

namespace qv {

class AreaSelectionStorage : public QObject {
    Q_OBJECT
public:
    static AreaSelectionStorage& shared();

    const std::optional<platform::Rect>& selectedArea() const { return m_selectedArea; }
    void setSelectedArea(const std::optional<platform::Rect>& area);

signals:
    void selectedAreaChanged();

private:
    std::optional<platform::Rect> m_selectedArea;
};

} // namespace qv
