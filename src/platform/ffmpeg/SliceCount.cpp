#include "platform/ffmpeg/SliceCount.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>
#include <cstdint>

namespace qv::platform {

namespace {

bool isSlice(uint8_t header)
{
    const int type = header & 0x1f;
    return type == 1 || type == 5; // a coded slice, of a key picture or another
}

// Units prefixed by their length (MP4 and QuickTime files).
int countLengthPrefixed(const uint8_t* data, size_t size, int lengthSize)
{
    int slices = 0;
    size_t at = 0;
    while (at + lengthSize < size) {
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[at + i];
        at += lengthSize;
        if (length == 0 || length > size - at)
            return 0; // not what the stream's header says: unknown
        slices += isSlice(data[at]) ? 1 : 0;
        at += length;
    }
    return slices;
}

// Units after start codes (raw H.264 streams, MPEG-TS).
int countAnnexB(const uint8_t* data, size_t size)
{
    int slices = 0;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            slices += isSlice(data[i + 3]) ? 1 : 0;
            i += 2;
        }
    }
    return slices;
}

} // namespace

int h264SliceCount(const AVCodecParameters& parameters, const AVPacket& packet)
{
    if (parameters.codec_id != AV_CODEC_ID_H264 || !packet.data || packet.size <= 0)
        return 0;
    const auto* data = packet.data;
    const auto size = static_cast<size_t>(packet.size);
    // An avcC header (first byte 1) gives the size of the length prefix in its fifth byte.
    if (parameters.extradata_size >= 5 && parameters.extradata[0] == 1) {
        const int lengthSize = (parameters.extradata[4] & 3) + 1;
        return countLengthPrefixed(data, size, lengthSize);
    }
    return countAnnexB(data, size);
}

} // namespace qv::platform
