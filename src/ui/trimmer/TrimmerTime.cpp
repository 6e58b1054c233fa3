/*
 * Turns seconds into the trimmer's clock text and reads the loaded movie's length through the
 * model's player.
 */
#include "ui/trimmer/TrimmerTime.h"

#include "editing/VideoTrimmerViewModel.h"

#include <cmath>
#include <limits>

namespace qv::ui::trimmerTime {

QString formatTime(double seconds)
{
    // Tested before the casts below, since converting NaN or an infinity to an integer is
    // undefined.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00.00");
    const auto whole = static_cast<long long>(seconds);
    // Truncating keeps this below 100: 59.999 reads 00:59.99, and 125.5 reads 02:05.50.
    const auto hundredths = static_cast<long long>((seconds - std::floor(seconds)) * 100);
    return QString::asprintf("%02lld:%02lld.%02lld", whole / 60, whole % 60, hundredths);
}

double totalDuration(const VideoTrimmerViewModel& model)
{
    const auto& player = model.playerView().player();
    const auto item = player ? player->currentItem() : nullptr;
    if (!item)
        return 0;
    const auto duration = item->duration();
    return duration.isValid() ? duration.seconds() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace qv::ui::trimmerTime
