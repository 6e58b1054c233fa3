#pragma once
// The trimmer's clock text ("MM:SS.hh", minutes growing past 59, hundredths truncated; a value
// that is negative or no finite number reads "00:00.00") and the length of the loaded movie.
// Thread: main (the model's).

#include <QString>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui::trimmerTime {

QString formatTime(double seconds);
// The current item's duration in seconds: 0 without an item, NaN while it is not known.
double totalDuration(const VideoTrimmerViewModel& model);

} // namespace qv::ui::trimmerTime
