// The "info.json" reader on arbitrary bytes: it either refuses the text with ModelJsonError or
// yields a record that writes and reads back unchanged.

#include "model/AudioPackageInfo.h"
#include "model/ModelJsonError.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::AudioPackageInfo info;
    try {
        info = qv::AudioPackageInfo::decode(text);
    } catch (const qv::ModelJsonError&) {
        return 0;
    }
    if (!(qv::AudioPackageInfo::decode(info.encode()) == info))
        std::abort();
    return 0;
}
