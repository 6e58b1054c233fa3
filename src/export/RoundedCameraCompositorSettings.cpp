/*
 * Keeps the process's one settings record behind a mutex, held for the whole of each copy, write
 * or reset, so nobody sees a half-written look.
 */
#include "export/RoundedCameraCompositorSettings.h"

#include <mutex>

namespace qv {

namespace {

struct SharedRecord {
    std::mutex mutex;
    RoundedCameraCompositorSettings settings;
};

SharedRecord& record()
{
    static SharedRecord shared;
    return shared;
}

} // namespace

RoundedCameraCompositorSettings RoundedCameraCompositorSettings::shared()
{
    std::lock_guard lock(record().mutex);
    return record().settings;
}

RoundedCameraCompositorSettings RoundedCameraCompositorSettings::writeShared(
    const std::function<void(RoundedCameraCompositorSettings&)>& write)
{
    std::lock_guard lock(record().mutex);
    // The callback runs with the mutex held and must not call these functions itself, since
    // std::mutex is not recursive.
    write(record().settings);
    return record().settings;
}

void RoundedCameraCompositorSettings::resetShared()
{
    std::lock_guard lock(record().mutex);
    record().settings = RoundedCameraCompositorSettings();
}

} // namespace qv
