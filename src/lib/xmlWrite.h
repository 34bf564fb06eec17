#pragma once

#include "xmlTree.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QVector>

#include <stdexcept>

namespace xmlWrite {

// A conversion job, every value as text. Dispatch completes it: `path` is the
// font path as entered and `font` its file name (both empty without a font).
struct Job {
    QString type;        // "srt" or "xml"
    QString s_or_cc;     // "sub" or "cc"
    QString file;        // input subtitle file
    QString output;      // folder that receives the subtitle folder ("" = current folder)
    QString title;
    QString language;
    QString font;
    QString path;
    QString color;       // Interop colour value, eight hexadecimal digits
    QString size;
    QString position;    // vertical position of the lowest line, written verbatim
    QString separation;  // distance from the lowest line to the line above
    QString dcpDir;      // package to add the subtitle to ("" = none)
};

// One cue: Interop times and its text lines (one or two).
struct Cue {
    QString TimeIn;
    QString TimeOut;
    QStringList lines;
};

// The cues in order; cue n (counting from 1) is subtitles_Dict[n - 1].
using SubtitleTable = QVector<Cue>;

// Which prefix each namespace URI is written with. `defaultUri` is declared
// without prefix; `prefixes` maps a URI to its fixed prefix. Any other
// namespace gets a generated "ns" prefix.
struct Namespaces {
    QString defaultUri;
    QMap<QString, QString> prefixes;
};

// Ends the job: every failure carries a message a user can act on. The
// message is made one printable line of a readable length, since it may quote
// input of any length and content: line breaks and other control characters
// are shown as escapes ("\n", "\u001B"), and the middle of a message longer
// than 1,000 characters is left out.
[[noreturn]] void fail(const QString& message);

// The first character of `text` that an XML document cannot carry (a control
// character other than tab and line breaks, half of a UTF-16 pair standing
// alone, U+FFFE or U+FFFF), as its code; -1 when there is none.
int unwritable(QStringView text);

// Such a character as a message names it: "control character U+001B", "lone
// UTF-16 half U+D800" or "noncharacter U+FFFF".
QString characterName(int code);

// A progress line on standard output, control characters shown as escapes as in fail().
void say(const QString& line);

// The whole content of a file; throws naming the file when it cannot be read.
QByteArray readFile(const QString& path);

// Replaces the file at `path` with `bytes` atomically and synced to disk, and
// returns "" or what went wrong; on failure the old file (or no file) stays.
QString saveFile(const QString& path, const QByteArray& bytes);

// Replaces the file at `path` with `bytes` atomically: on failure the old file
// (or no file) stays, and the error names the file.
void writeFile(const QString& path, const QByteArray& bytes);

// The complete text of a document, in UTF-8: the declaration line, then the
// tree, two spaces of indentation a level, one element a line, text elements
// on one line, empty ones self-closing, &, <, " and > escaped. Throws when a
// text holds a character that XML cannot carry.
QByteArray prettify(const xmlTree::Element& root, const Namespaces& namespaces = {});

// position + separation in the shortest decimal form that reads back the
// same, always with a fractional part and never with an exponent ("14.5", "15.0").
QString upperPosition(const QString& position, const QString& separation);

// The text of the DCSubtitle document of a completed job and its cues, by the
// same rules as prettify.
QByteArray subtitleText(const Job& job, const SubtitleTable& subtitles_Dict, const QString& subtitleId);

// Writes the subtitle folder (subtitle.xml and the font copy) for a completed
// job into job.output, adds it to job.dcpDir when one is named, and returns the
// new subtitle identifier. Every check runs before the first byte is written.
QString interop(const Job& job, const SubtitleTable& subtitles_Dict);

}  // namespace xmlWrite
