// libFuzzer target: a Final Cut Pro XML export's bytes through the reader and the subtitle document.
#include "hostileInput.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        hostileInput::finalCutPro(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
