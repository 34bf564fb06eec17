// libFuzzer target: a cinema subtitle's bytes (Interop or SMPTE document, or
// SMPTE track file) through the reader and both subtitle documents.
#include "hostileInput.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        hostileInput::cinema(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
