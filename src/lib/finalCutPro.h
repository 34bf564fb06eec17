#pragma once

#include "xmlWrite.h"

namespace finalCutPro {

// Reads the Final Cut Pro XML export job.file, writes the subtitle folder and
// returns the subtitle identifier.
QString finalCut(const xmlWrite::Job& job);

}  // namespace finalCutPro
