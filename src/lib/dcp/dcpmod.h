#pragma once

#include "dcp/package.h"
#include "dcp/documents.h"
#include "dcp/reels.h"
#include "dcp/lock.h"
#include "core/report.h"
#include "core/cueTable.h"
#include "subtitle/xmlWrite.h"

#include <QString>
#include <QVector>

#include <functional>

// Adds written subtitles to an existing package: for Interop one document per
// reel, each in a folder of its own with its font copy (for SMPTE one track
// file per reel: see dcpsmpte.h), a subtitle playlist (the package's playlist
// plus a track on every reel), and the packing list and asset map that list
// them.
namespace dcp {

// Adds the new tracks to the checked package, Interop or SMPTE: backs up the
// packing list and asset map into `subtitleFolder` (the job's output subtitle
// folder), then adds the tracks' files (for Interop each reel's subtitle and
// font copy in a folder named by its id, for SMPTE each reel's track file)
// and the subtitle playlist in the package's standard, and replaces the
// packing list and asset map. Every document is built before the first write.
// The new state is swapped in one step where this system allows it; where it
// cannot be (file systems without hard links or the swap, other systems), a
// warning says so and the files are written one by one, and when a write
// fails the package is put back as it was. A failure names the file.
// `cancelled` (none: never) is asked at the last point where the package is
// still as it was: it cancels the job (core::Cancelled) before the swap, or
// before the first file is written into the package.
void main(const Plan& plan, const NewTracks& newTracks, const QString& subtitleFolder, core::Reporter& reporter,
          const std::function<bool()>& cancelled = {});

}  // namespace dcp
