#pragma once

#include "dcpcheck.h"
#include "dcpdocs.h"
#include "report.h"
#include "subtitles.h"
#include "xmlWrite.h"

#include <QString>

// Adds a written subtitle folder to an existing Interop package: the subtitle
// and font copies, a subtitle playlist (the package's playlist plus a track on
// its first reel), and the packing list and asset map that list them.
namespace dcpmod {

// Checks the package completely before anything is written (see inspect),
// after removing what an interrupted earlier update left beside it.
Plan check(TrackKind kind, const QString& dcpDir, const QString& outputDir,
           const subtitles::SubtitleTable& subtitles_Dict, report::Reporter& reporter);

// Adds `subtitle`, written into `subtitleFolder`, to the checked package:
// backs up the packing list and asset map into `subtitleFolder`, then adds the
// subtitle and font copies and the subtitle playlist and replaces the packing
// list and asset map. Every document is built before the first write. The new
// state is swapped in one step where this system allows it; where it cannot
// be (file systems without hard links or the swap, other systems), a warning
// says so and the files are written one by one, and when a write fails the
// package is put back as it was. A failure names the file.
void main(const Plan& plan, const xmlWrite::Subtitle& subtitle, const QString& subtitleFolder, const QString& language,
          report::Reporter& reporter);

}  // namespace dcpmod
