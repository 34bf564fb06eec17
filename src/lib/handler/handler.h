#pragma once

#include "core/language.h"
#include "core/report.h"
#include "core/cueTable.h"
#include "core/inputKind.h"
#include "handler/timing.h"
#include "dcp/summary.h"
#include "subtitle/xmlWrite.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Runs one conversion job: the one door from the front ends into the library.
namespace handler {

using core::TrackKind;

// Which reader an input file needs.
using InputType = core::InputKind;

// The digital cinema standard of the subtitle written.
using core::Standard;

// One conversion job as the user gave it. The front ends fill it from the
// window's fields or the command line's options, texts exactly as typed;
// `complete` turns them into values and refuses bad ones.
struct Job {
    QString file;  // the input subtitle file
    QStringList reels;  // cinema subtitle files, one a reel in order, instead of `file` (empty = `file`)
    QString fromDcp;    // package whose composition's subtitles are the input, instead of `file` ("" = `file`)
    QString fromCpl;    // Id of that composition ("" = its only subtitled one)
    InputType type = InputType::srt;
    QString output;      // folder that receives the subtitle folder ("" = current folder)
    QString title;       // film name
    QString language;    // as typed
    QString font;        // path of a font file ("" = none)
    QString color;       // colour name or eight hexadecimal digits ("" = white)
    QString size;        // font size ("" = 40)
    QString position;    // vertical position of the lowest line ("" = 9.0)
    QString separation;  // distance between the two lines of a cue ("" = 5.5)
    QString dcpDir;      // package to add the subtitle to ("" = none)
    QString encoding;    // of an SRT input, a name Qt knows ("" = detected)
    TrackKind s_or_cc = TrackKind::subtitles;
    QString playlistTitle;  // name of the subtitled composition ("" = made from the package's)
    Standard standard = Standard::interop;
    QString frameRate;  // of an SMPTE subtitle without a package, such as "25" or "24000/1001" ("" = 24)
    QString cpl;        // Id of the package's composition to subtitle ("" = its only one)
    bool replace = false;  // an earlier subtitle of the same composition, language and kind leaves the package
    QString vfDir;      // folder of a version file that adds the subtitle to dcpDir, which stays unchanged
                        // ("" = add it to dcpDir itself)
    QString sourceRate;  // rate the input was timed against: "25", "23.976", "sequence" ("" = its times kept)
    QString offset;      // signed time that every cue moves by: "-00:00:10,000", "+1.5s", "240f" ("" = none)
    // How long the job waits while another job works on its package (0 = it fails at once).
    std::chrono::milliseconds lockWait = std::chrono::minutes(5);
    // Asked while the job waits and at its safe points (see main); true cancels it (none = never).
    std::function<bool()> cancelled;
};

// A job whose values passed every check, ready to run.
struct Completed {
    subtitle::Style style;
    core::Language language;  // the job's, recognised once for every document and track
    QString outputDir;            // "." when the job names none
    QByteArray font;              // the font file's bytes
    QStringList warnings;         // about values that pass but may not serve everywhere
    core::EditRate frameRate;
    Retiming retiming;  // the source rate and offset, applied once the output's rate is known
};

// The Interop colour value of a colour text: "" and white/White give
// "FFFFFFFF", yellow/Yellow "FFFFFF00", black/Black "FF000000"; eight
// hexadecimal digits are taken as they are, upper-cased. Throws on anything else.
QString hexColor(const QString& color);

// The input type of a file, as core::inputKindOf tells it; none when nothing does.
std::optional<InputType> typeOf(const QString& file);

// A font's file name as the copies take it: every character but A-Z, a-z,
// 0-9, ".", "_" and "-" becomes "_" ("Title Sans.ttf" -> "Title_Sans.ttf").
QString portableName(const QString& fileName);

// Turns the job's texts into values and checks everything that can be checked
// before the input is read: colour, size, position and separation (numbers
// that keep every line on the screen), texts that a document cannot carry,
// the language (refused when it is not recognised and would label a package
// or an SMPTE document; an Interop document of its own carries it as typed,
// with a warning), the output folder, and the font (its name, then that its
// bytes are a TrueType or OpenType font; a warning when it is larger than
// cinema servers are known to take), and that a version file names its
// package, and the source rate and offset. Empty fields take their defaults (size "40", position "9.0",
// separation "5.5"); a package's track takes "en" for an empty language,
// with a warning. A version file cannot replace anything in the package.
Completed complete(const Job& job);

// Reads the job's input with the reader its type needs; a package's
// subtitles under its shared lock (see packageSummary), which is released
// once they are read.
core::Reading readInput(const Job& job, core::Reporter& reporter);

// Runs the job and returns the subtitle identifier: completes it, reads the
// input into cues, moves them by the source rate and offset (see retime) as
// soon as the output's rate is known and before any check of them, writes the subtitle folder and, when the job names a
// package, adds the subtitle to it, or writes a version file that adds it
// when the job names one. A job that names a package holds its lock from
// before it reads the package to its end (exclusive to change it, shared for
// a version file), waiting for another job that holds it up to `lockWait`.
// Progress lines and warnings go to `reporter`, with steps for a progress
// bar; failures are thrown as std::runtime_error, with nothing written when
// they come before the subtitle folder. The job stops at its safe points when
// `cancelled` says so, throwing core::Cancelled with nothing left changed:
// while it waits for the package's lock, before the first file is written,
// before each reel's files, and before the package changes (its swap, its
// first write, or the version file), taking its subtitle folder back out.
// Once the package has changed, the job ends as it would have. A cinema
// subtitle input's own font stands for the job's when the job names none.
QString main(const Job& job, core::Reporter& reporter);

// What the package in `dcpDir` holds (see dcp::summarize), read under its
// shared lock: a job that changes the package is waited for up to `lockWait`
// (0 = fails at once), with a progress line through `reporter`.
dcp::Summary packageSummary(const QString& dcpDir, std::chrono::milliseconds lockWait, core::Reporter& reporter);

}  // namespace handler
