#pragma once

#include "dcp/package.h"
#include "dcp/documents.h"
#include "core/report.h"

#include <QString>

// Writes a version file: a small package of its own, in the package's
// standard, that adds the subtitle to a package (the original version)
// without changing it. It holds the new tracks' files (for Interop each
// reel's subtitle document and font copy, for SMPTE each reel's track file),
// a playlist that takes the package's picture and sound by their ids and adds
// the subtitle tracks, and its own packing list, asset map and volume index,
// which list its files alone; ingest finds the package's assets through the
// package's asset map.
namespace dcp {

// Checks, before anything is written, what the check of the package for a
// version file (which only reads it, so an encrypted or read-only package
// will do) leaves: the version file's folder `vfDir`: it does not exist
// or is an empty folder, its parent folder exists and is writable, it lies
// neither in the package nor in the output folder's way. Warns about what
// the version file cannot carry over: the playlist's signature, the
// package's encryption, and tracks whose assets the package's asset map
// does not locate.
void checkVersionFile(const Plan& plan, const QString& vfDir, const QString& outputDir, core::Reporter& reporter);

// Writes the version file of the new tracks for the checked package into
// `vfDir`: every document is built in memory first, then all of them are
// written into a hidden staging folder beside `vfDir`, synced, and renamed
// into its place in one step, so that `vfDir` is either complete or as it
// was. The package is only read. A failure names the file and removes the
// staging folder.
void writeVersionFile(const Plan& plan, const NewTracks& newTracks, const QString& vfDir, core::Reporter& reporter);

}  // namespace dcp
