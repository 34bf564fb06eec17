#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

// How SRT files are split into lines, shared by the decoder (on bytes) and
// the reader (on text), so that both number the lines alike.
namespace srt {

inline ushort codeAt(QStringView text, int i)
{
    return text[i].unicode();
}

inline uchar codeAt(const QByteArray& bytes, int i)
{
    return uchar(bytes[i]);
}

// Where the line starting at `pos` ends, and where the next one starts. A CR
// LF, a CR CR LF (a CR LF file converted once more), a lone CR and a lone LF
// each end a line. Works on text and on bytes alike.
template <typename View> int lineEnd(const View& text, int pos, int& next)
{
    const int n = int(text.size());
    const auto is = [&](int i, char c) { return i < n && codeAt(text, i) == c; };
    int end = pos;
    for (; end < n; ++end) {
        const auto c = codeAt(text, end);
        if (c == '\n' || c == '\r')
            break;
    }
    next = end + 1;
    if (is(end, '\r') && is(end + 1, '\n'))
        next = end + 2;
    else if (is(end, '\r') && is(end + 1, '\r') && is(end + 2, '\n'))
        next = end + 3;
    return end;
}

// Reads the file `file` as UTF-8 text piece by piece, each piece whole lines
// handed to `take`; a leading byte-order mark is dropped. Returns false as
// soon as the file shows not to be UTF-8 (a UTF-16 byte-order mark, bytes
// that are not UTF-8), whatever `take` was handed before or threw: such a
// file is read again, whole, in its own encoding.
bool readUtf8(const QString& file, const std::function<void(QStringView piece)>& take);

}  // namespace srt
