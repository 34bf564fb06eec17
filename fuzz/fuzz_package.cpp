// libFuzzer target: a package's playlist, packing list and asset map (see
// hostileInput::package for the form) through the package check and the
// document builders, in memory. An input of odd length adds a closed caption
// track, one of even length a subtitle track.
#include "hostileInput.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        hostileInput::package(QByteArray(reinterpret_cast<const char*>(data), int(size)),
                              size % 2 ? QStringLiteral("cc") : QStringLiteral("sub"));
    } catch (const std::runtime_error&) {
        // a clear refusal is a correct answer
    }
    return 0;
}
