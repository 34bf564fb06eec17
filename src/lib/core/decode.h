#pragma once

#include "core/cueTable.h"
#include "core/encodings.h"
#include "core/files.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <string_view>

// The bytes of text subtitle files (SRT, WebVTT, SubStation Alpha): their
// encoding, and how they are split into lines, shared by the decoder and the
// readers, so that both number the lines alike.
namespace core {

// The text of a subtitle file. With `encoding` (a name that encodingNamed
// knows) the bytes are read in it. Otherwise: UTF-16 and UTF-32 with a
// byte-order mark; UTF-8 (a byte-order mark is dropped); and bytes that are
// not UTF-8 in the encoding that uchardet detects (Windows-1252 when it is
// unsure, and for ISO-8859-1), line by line where a UTF-8 file has only some
// such lines. A warning names the encoding guessed.
QString decode(const QByteArray& bytes, const QString& fileName, QStringList& warnings,
               const QString& encoding = QString());

// The encoding `decode` reads these bytes in when it is given none: "UTF-8",
// "UTF-16LE" and the like for a byte-order mark, else the detected one that
// its warning names.
QString detectedEncoding(const QByteArray& bytes);

// Where the line starting at `pos` ends, and where the next one starts. A CR
// LF, a CR CR LF (a CR LF file converted once more), a lone CR and a lone LF
// each end a line. LF and CR are searched with memchr, which passes many
// bytes at a time; CR only where `text` may hold one.
inline int lineEnd(std::string_view text, int pos, int& next, bool mayHoldCr = true)
{
    const char* const start = text.data() + pos;
    const auto left = size_t(int(text.size()) - pos);
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', left));
    const size_t beforeLf = lf ? size_t(lf - start) : left;
    const auto* cr = mayHoldCr ? static_cast<const char*>(std::memchr(start, '\r', beforeLf)) : nullptr;
    const int end = pos + int(cr ? size_t(cr - start) : beforeLf);
    const auto is = [&](int i, char c) { return i < int(text.size()) && text[size_t(i)] == c; };
    next = end + 1;
    if (is(end, '\r') && is(end + 1, '\n'))
        next = end + 2;
    else if (is(end, '\r') && is(end + 1, '\r') && is(end + 2, '\n'))
        next = end + 3;
    return end;
}

// Reads the file `file` piece by piece while it is UTF-8, each piece whole
// lines handed to `take`, up to two byte-order marks at its start dropped
// (one is the file's, the other what decoding it whole would drop). Returns
// false as soon as the file shows not to be UTF-8 (a UTF-16 byte-order mark,
// bytes that are not UTF-8), whatever `take` was handed before or threw:
// such a file is read again, whole, in its own encoding.
bool readUtf8(const QString& file, const std::function<void(std::string_view piece)>& take);

// Reads decoded `text`, a byte-order mark at its start dropped, with a
// `Lines` reader (see readLines).
template <typename Lines>
Reading parseLines(const QString& text, const QString& fileName)
{
    Reading reading;
    Lines lines(fileName, reading.warnings);
    lines.reserveFor(text.size());
    lines.lines(utf8(text.startsWith(QChar(0xFEFF)) ? QStringView(text).mid(1) : QStringView(text)));
    lines.finish(reading);
    return reading;
}

// Reads a subtitle file of text lines with a `Lines` reader (made of the
// file's name and the warnings list, fed UTF-8 pieces of whole lines by
// `lines`, closed by `finish(reading)`, told the input's size by
// `reserveFor(bytes)`): a UTF-8 file piece by piece, so that
// its bytes are never held whole beside the cues; any other file decoded whole
// in `encoding` (guessed when "") and handed to `parse`, its bytes freed first.
template <typename Lines>
Reading readLines(const QString& file, const QString& encoding,
                  Reading (*parse)(const QString& text, const QString& fileName))
{
    if (encoding.isEmpty()) {
        Reading reading;
        Lines lines(file, reading.warnings);
        lines.reserveFor(QFileInfo(file).size());
        if (readUtf8(file, [&lines](std::string_view piece) { lines.lines(piece); })) {
            lines.finish(reading);
            return reading;
        }
    }
    QStringList warnings;
    const QString text = decode(readFile(file), file, warnings, encoding);
    Reading reading = parse(text, file);
    reading.warnings = warnings + reading.warnings;
    return reading;
}

}  // namespace core
