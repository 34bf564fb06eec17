// libFuzzer target: a Final Cut Pro XML export's bytes through the reader.
#include "finalCutPro.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        finalCutPro::parse(QByteArray(reinterpret_cast<const char*>(data), int(size)), QStringLiteral("fuzz.xml"));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
