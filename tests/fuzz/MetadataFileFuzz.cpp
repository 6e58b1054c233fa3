// The metadata file reader on arbitrary bytes: it either refuses the text with ModelJsonError or
// yields a record that writes and reads back unchanged.

#include "model/ModelJsonError.h"
#include "model/RecordingMetadata.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::RecordingMetadata metadata;
    try {
        metadata = qv::RecordingMetadata::decode(text, "fuzz.metadata.json");
    } catch (const qv::ModelJsonError&) {
        return 0;
    }
    qv::RecordingMetadata again = qv::RecordingMetadata::decode(metadata.encodedJson(), "again");
    if (!(again == metadata))
        std::abort();
    return 0;
}
