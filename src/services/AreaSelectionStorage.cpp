/*
 * Keeps one process-wide selection and signals only real changes, storing first so that a slot
 * reads the new area.
 */
#include "services/AreaSelectionStorage.h"

namespace qv {

AreaSelectionStorage& AreaSelectionStorage::shared()
{
    static AreaSelectionStorage instance;
    return instance;
}

void AreaSelectionStorage::setSelectedArea(const std::optional<platform::Rect>& area)
{
    if (area == m_selectedArea)
        return;
    m_selectedArea = area;
    emit selectedAreaChanged();
}

} // namespace qv
