// The package manifest reader on arbitrary bytes: it either refuses the text with
// ModelJsonError or yields a record that writes and reads back unchanged (dates to within the
// precision of their seconds-as-double form).

#include "model/ModelJsonError.h"
#include "model/RecordingPackage.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::RecordingPackage package;
    try {
        package = qv::RecordingPackage::decode(text, "fuzz.package.json");
    } catch (const qv::ModelJsonError&) {
        return 0;
    }
    qv::RecordingPackage again = qv::RecordingPackage::decode(package.encodedJson(), "again");
    auto drift = again.createdAt - package.createdAt;
    again.createdAt = package.createdAt;
    if (!(again == package) || drift > std::chrono::microseconds(1)
        || drift < -std::chrono::microseconds(1))
        std::abort();
    return 0;
}
