/*
 * Builds each error in a factory that sets the code, the values belonging to it and two finished
 * English texts. The texts are composed at once, so reading them later needs no formatting and
 * what() can hand out the stored description. The factories only return the error; throwing it is
 * up to the caller.
 */
#include "writing/AlphaRecordingError.h"

namespace qv {

namespace {
// Writes a size as in "1920x1080", the form shared by the messages below.
std::string size(int64_t w, int64_t h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}
} // namespace

AlphaRecordingError AlphaRecordingError::codecNotSupported(AlphaVideoCodec codec)
{
    AlphaRecordingError e(Code::codecNotSupported);
    e.m_codec = codec;
    // displayName() returns a string_view, which has to become a std::string before it can be
    // joined with +.
    e.m_description
        = "Alpha codec '" + std::string(displayName(codec)) + "' is not supported on this system";
    e.m_suggestion = "Try using a different codec or disable alpha channel recording.";
    return e;
}

// The sides are kept as given, zero or negative included, so the message shows what was refused: 0
// and 1080 read "0x1080".
AlphaRecordingError AlphaRecordingError::invalidResolution(int64_t width, int64_t height)
{
    AlphaRecordingError e(Code::invalidResolution);
    e.m_width = width;
    e.m_height = height;
    e.m_description = "Invalid resolution: " + size(width, height)
        + ". Width and height must be greater than 0.";
    e.m_suggestion = "Choose a valid resolution with positive dimensions.";
    return e;
}

AlphaRecordingError AlphaRecordingError::resolutionTooLarge(
    int64_t width, int64_t height, int64_t max)
{
    AlphaRecordingError e(Code::resolutionTooLarge);
    e.m_width = width;
    e.m_height = height;
    // The limit comes from the caller and goes into both the field and the text, so the two cannot
    // disagree.
    e.m_limit = max;
    e.m_description = "Resolution " + size(width, height)
        + " exceeds maximum supported dimension of " + std::to_string(max) + ".";
    e.m_suggestion = "Choose a smaller resolution.";
    return e;
}

AlphaRecordingError AlphaRecordingError::invalidAlignment(
    int64_t width, int64_t height, int64_t required)
{
    AlphaRecordingError e(Code::invalidAlignment);
    e.m_width = width;
    e.m_height = height;
    // Here the limit field holds the required multiple, not a maximum: with 2, the message says
    // "multiples of 2".
    e.m_limit = required;
    e.m_description = "Resolution " + size(width, height)
        + " has invalid alignment. Dimensions must be multiples of " + std::to_string(required)
        + ".";
    e.m_suggestion = "Adjust resolution so both width and height are multiples of "
        + std::to_string(required) + ".";
    return e;
}

// Concerns the system as a whole, so no codec, size or limit is filled in; those fields keep their
// defaults.
AlphaRecordingError AlphaRecordingError::alphaChannelNotSupported()
{
    AlphaRecordingError e(Code::alphaChannelNotSupported);
    // The other platform named an OS version here; on Linux what is missing is an encoder.
    e.m_description = "Alpha channel recording is not supported on this system. Requires an "
                      "HEVC encoder with alpha support in FFmpeg.";
    e.m_suggestion = "Install an FFmpeg build with an HEVC encoder that supports alpha, or "
                     "disable alpha channel recording.";
    return e;
}

} // namespace qv
