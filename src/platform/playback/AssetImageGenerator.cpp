/*
 * Decodes a movie only as far as its first video frame and returns that as an image.
 * copyFirstImage() opens the file, has firstFrame() run the decoder, scales the result down if
 * needed, and turns a MediaFailure thrown on the way into the error side of Result.
 */
#include "platform/playback/AssetImageGenerator.h"

#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/playback/VideoFrameConverter.h"

namespace qv::platform {

namespace {

QImage firstFrame(MediaDemuxer& demuxer)
{
    AVStream* stream = demuxer.videoStream();
    if (!stream)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR_STREAM_NOT_FOUND));
    demuxer.keepOnly(stream);
    ff::CodecContextPtr decoder = MediaDemuxer::openDecoder(stream, 1, false);
    ff::PacketPtr packet(av_packet_alloc());
    ff::FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR(ENOMEM)));
    bool flushed = false;
    for (;;) {
        const int rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == AVERROR(EAGAIN)) {
            // Still asking for input after the null packet means no frame will come.
            if (flushed)
                break;
            if (demuxer.read(packet.get())) {
                avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            } else {
                // A decoder may hold its first frame back until more packets arrive; the null
                // packet makes a very short file give it up.
                avcodec_send_packet(decoder.get(), nullptr);
                flushed = true;
            }
            continue;
        }
        if (rc < 0)
            break;
        VideoFrameConverter converter;
        converter.setRotation(DisplayRotation::of(stream));
        PixelBufferRef pixels = converter.convert(frame.get());
        if (!pixels)
            throw MediaFailure(MediaError::fromFFmpeg(AVERROR_PATCHWELCOME));
        // This QImage only borrows the memory of `pixels`, which is released on return, so copy()
        // gives the caller an image of its own.
        return QImage(pixels->data(), pixels->width(), pixels->height(), pixels->stride(),
            QImage::Format_ARGB32)
            .copy();
    }
    throw MediaFailure(MediaError::fromFFmpeg(AVERROR_INVALIDDATA));
}

} // namespace

AssetImageGenerator::Result AssetImageGenerator::copyFirstImage(
    const std::filesystem::path& file, QSize maximumSize)
{
    try {
        MediaDemuxer demuxer(file);
        QImage image = firstFrame(demuxer);
        // Only shrinks: 1920x1080 within 640x640 becomes 640x360, and a smaller picture keeps its
        // size.
        if (!maximumSize.isEmpty()
            && (image.width() > maximumSize.width() || image.height() > maximumSize.height()))
            image = image.scaled(maximumSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    } catch (const MediaFailure& failure) {
        return failure.error();
    }
}

} // namespace qv::platform
