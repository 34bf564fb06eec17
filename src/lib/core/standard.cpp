#include "core/standard.h"

namespace core {

QString standardName(Standard standard)
{
    return standard == Standard::smpte ? QStringLiteral("SMPTE") : QStringLiteral("Interop");
}

}  // namespace core
