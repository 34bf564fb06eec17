#pragma once

#include <QString>

namespace dcpmod {

// The asset hash of a file as packing lists carry it: Base64 of its SHA-1
// digest, 28 characters.
QString hash(const QString& filePath);

}  // namespace dcpmod
