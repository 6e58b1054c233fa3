#include "services/AreaSelectionStorage.h"

namespace qv {

AreaSelectionStorage& AreaSelectionStorage::shared()
{
    static AreaSelectionStorage instance;
    return instance;
}

} // namespace qv
