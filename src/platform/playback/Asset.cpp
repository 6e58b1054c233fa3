/*
 * Reads a movie's basic facts on demand and remembers the result. Both factories refuse empty
 * input and merely store the location, or a mix whose first file supplies it. load() opens a
 * demuxer for that file, fills in what the streams say and caches either the facts or the failure.
 */
#include "platform/playback/Asset.h"

#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/playback/AudioMix.h"

#include <utility>

namespace qv::platform {

std::shared_ptr<Asset> Asset::make(std::filesystem::path url)
{
    if (url.empty())
        return nullptr;
    return std::shared_ptr<Asset>(new Asset(std::move(url)));
}

std::shared_ptr<Asset> Asset::make(std::shared_ptr<AudioMix> mix)
{
    if (!mix || mix->files().empty() || mix->files().front().empty())
        return nullptr;
    auto asset = std::shared_ptr<Asset>(new Asset(mix->files().front()));
    asset->m_audioMix = std::move(mix);
    return asset;
}

Asset::Asset(std::filesystem::path url)
    : m_url(std::move(url))
{
}

Asset::LoadResult Asset::load() const
{
    // Held during the whole read, so callers arriving together wait and share one result. A cached
    // failure is not retried; that takes a new Asset.
    std::lock_guard lock(m_mutex);
    if (m_loaded)
        return *m_loaded;
    try {
        MediaDemuxer demuxer(m_url);
        AssetInfo info;
        info.duration = demuxer.duration();
        if (const AVStream* video = demuxer.videoStream()) {
            Size size { double(video->codecpar->width), double(video->codecpar->height) };
            AVRational sar = video->sample_aspect_ratio.num > 0
                ? video->sample_aspect_ratio
                : video->codecpar->sample_aspect_ratio;
            // Applied to the stored width, so it must come before the swap for rotation: 1440x1080
            // at 4:3 becomes 1920x1080, then 1080x1920 after a quarter turn.
            if (sar.num > 0 && sar.den > 0)
                size.width *= av_q2d(sar);
            if (DisplayRotation::of(video).swapsSides())
                std::swap(size.width, size.height);
            info.naturalSize = size;
            AVRational rate
                = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                info.nominalFrameRate = av_q2d(rate);
        }
        if (const AVStream* audio = demuxer.audioStream()) {
            info.audioSampleRate = audio->codecpar->sample_rate;
            info.audioChannels = audio->codecpar->ch_layout.nb_channels;
        }
        m_loaded = info;
    } catch (const MediaFailure& failure) {
        m_loaded = failure.error();
    }
    return *m_loaded;
}

} // namespace qv::platform
