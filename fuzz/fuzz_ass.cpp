// libFuzzer target: a SubStation Alpha script's bytes through decoding, parsing and the subtitle document.
#include "hostileInput.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        hostileInput::ass(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
