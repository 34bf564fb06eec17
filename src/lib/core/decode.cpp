#include "core/decode.h"

#include "core/encodings.h"
#include "core/files.h"
#include "core/report.h"

#include <QtEndian>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

namespace core {

using core::fail;

namespace {

const Encoding& named(const char* name)
{
    return *encodingNamed(QLatin1String(name));
}

const Encoding& windows1252()
{
    return named("windows-1252");
}

QString toText(const Encoding& encoding, const QByteArray& bytes)
{
    return toText(encoding, bytes.constData(), bytes.size());
}

int nonAscii(const char* bytes, int size)
{
    return int(std::count_if(bytes, bytes + size, [](char c) { return uchar(c) >= 0x80; }));
}

// The encoding that uchardet finds for bytes that are not UTF-8. Unsure
// answers give Windows-1252, and so does ISO-8859-1, which differs from it
// only in control characters that no subtitle means. So do samples of fewer
// than four bytes beyond ASCII: one accented letter is all the detector
// would go by, and it takes "Même" for a Mac encoding.
const Encoding& detectEncoding(const QByteArray& bytes)
{
    if (nonAscii(bytes.constData(), bytes.size()) < 4)
        return windows1252();
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                          uchardet_delete);
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return windows1252();
    uchardet_data_end(detector.get());
    const QByteArray name(uchardet_get_charset(detector.get()));
    if (name.isEmpty() || name == "ASCII" || name.startsWith("UTF-") || name == "ISO-8859-1")
        return windows1252();
    const Encoding* encoding = encodingNamed(QString::fromLatin1(name));
    return encoding ? *encoding : windows1252();
}

// Whether `bytes` are UTF-8 as QString::fromUtf8 takes it: each character in its
// shortest form, none a UTF-16 half or beyond U+10FFFF (noncharacters are
// taken). Runs of ASCII are passed eight bytes at a time.
bool isUtf8(const char* bytes, int size)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes);
    const auto* const end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            // Eight bytes at a time, on to the first beyond ASCII.
            for (; end - p >= 8; p += 8) {
                const quint64 high = qFromLittleEndian<quint64>(p) & 0x8080808080808080ULL;
                if (high != 0) {
                    p += qCountTrailingZeroBits(high) / 8;
                    break;
                }
            }
            while (p < end && *p < 0x80)
                ++p;
            continue;
        }
        const uint lead = *p;
        const int length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (length == 0 || end - p < length)
            return false;
        uint code = lead & (0x7FU >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3FU);
        }
        const uint shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < shortest || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return false;
        p += length;
    }
    return true;
}

// "line 4" or "lines 4, 9 and 12": at most five numbers, then how many more.
QString lineList(const QVector<int>& numbers)
{
    constexpr int shown = 5;
    QStringList parts;
    for (int i = 0; i < numbers.size() && i < shown; ++i)
        parts << QString::number(numbers[i]);
    if (numbers.size() > shown)
        parts << QStringLiteral("%1 more").arg(numbers.size() - shown);
    const QString last = parts.takeLast();
    return parts.isEmpty() ? QStringLiteral("line ") + last
                           : QStringLiteral("lines ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Bytes that are not all UTF-8. The lines that are not UTF-8 go by the
// encoding detected from them. Where that is a single-byte one, a line that
// is UTF-8 and holds characters beyond ASCII is read as UTF-8 (a file pieced
// together from two): in a single-byte encoding such a line would read as
// "cafÃ©". The same holds where most lines beyond ASCII are UTF-8. Otherwise
// the whole file goes by the detected encoding, whose own lines may happen
// to be UTF-8.
// Calls `visit` with the number, start, end and next line's start of every line of `body`.
template <typename Visit>
void eachLine(const QByteArray& body, Visit visit)
{
    int number = 0;
    for (int pos = 0, next = 0; pos < body.size(); pos = next) {
        const int end = lineEnd(std::string_view(body.constData(), size_t(body.size())), pos, next);
        visit(++number, pos, end, std::min(next, int(body.size())));
    }
}

// The lines of a file that is not all UTF-8: which are not, their bytes, and
// how many of the others hold more than ASCII.
struct LegacyLines {
    QVector<int> numbers;
    QByteArray bytes;
    int utf8Lines = 0;
};

LegacyLines legacyLines(const QByteArray& body)
{
    LegacyLines legacy;
    eachLine(body, [&](int number, int start, int end, int) {
        const char* line = body.constData() + start;
        if (!isUtf8(line, end - start)) {
            legacy.numbers << number;
            legacy.bytes.append(line, end - start).append('\n');
        } else if (nonAscii(line, end - start) > 0) {
            ++legacy.utf8Lines;
        }
    });
    return legacy;
}

QString decodeLegacy(const QByteArray& body, const QString& fileName, QStringList& warnings)
{
    const LegacyLines legacy = legacyLines(body);
    const QVector<int>& badLines = legacy.numbers;
    const int utf8Lines = legacy.utf8Lines;
    const Encoding& encoding = detectEncoding(legacy.bytes);
    if (utf8Lines == 0 || (utf8Lines <= badLines.size() && !isSingleByte(encoding))) {
        warnings << QStringLiteral("%1: not valid UTF-8, read as %2").arg(fileName, nameOf(encoding));
        return toText(encoding, body);
    }
    QString text;
    text.reserve(body.size());
    int bad = 0;
    eachLine(body, [&](int number, int start, int end, int next) {
        const char* line = body.constData() + start;
        const bool legacy = bad < badLines.size() && badLines[bad] == number;
        bad += legacy ? 1 : 0;
        text += legacy ? toText(encoding, line, end - start) : QString::fromUtf8(line, end - start);
        text += QLatin1String(body.constData() + end, next - end);
    });
    warnings << QStringLiteral("%1: %2 not valid UTF-8, read as %3")
                    .arg(fileName, lineList(badLines) + (badLines.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")),
                         nameOf(encoding));
    return text;
}

// Where the last whole line in `bytes` from `from` on ends, or -1 when none
// does: after a LF, or after a CR that a byte other than CR or LF follows
// (a CR at the end may be the start of CR LF or CR CR LF).
int endOfWholeLines(const QByteArray& bytes, int from)
{
    const char* const text = bytes.constData();
    const int size = bytes.size();
    for (int i = size - 1; i >= from; --i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r' && i + 1 < size && text[i + 1] != '\r' && text[i + 1] != '\n')
            return i + 1;
    }
    return -1;
}

const Encoding& encodingCalled(const QString& name)
{
    const Encoding* encoding = encodingNamed(name);
    if (!encoding)
        fail(QStringLiteral("the encoding \"%1\" is not known").arg(name));
    return *encoding;
}

}  // namespace

QString decode(const QByteArray& bytes, const QString& fileName, QStringList& warnings, const QString& encoding)
{
    if (!encoding.isEmpty())
        return toText(encodingCalled(encoding), bytes);
    const auto startsWith = [&](const QByteArray& mark) { return bytes.startsWith(mark); };
    // UTF-32's marks first: the little-endian one begins as UTF-16's does.
    if (startsWith(QByteArray("\xFF\xFE\0\0", 4)))
        return toText(named("UTF-32LE"), bytes.mid(4));
    if (startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return toText(named("UTF-32BE"), bytes.mid(4));
    if (startsWith("\xFF\xFE"))
        return toText(named("UTF-16LE"), bytes.mid(2));
    if (startsWith("\xFE\xFF"))
        return toText(named("UTF-16BE"), bytes.mid(2));

    const QByteArray body = startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (!isUtf8(body.constData(), body.size()))
        return decodeLegacy(body, fileName, warnings);
    // A second mark is dropped too, as reading the file in pieces does (iconv
    // keeps marks, where QString::fromUtf8 drops one under Qt 6 only).
    return toText(named("UTF-8"), body);
}

bool readUtf8(const QString& file, const std::function<void(std::string_view piece)>& take)
{
    // A mebibyte at a time: large enough for few reads, small enough to stay in the cache.
    constexpr int pieceSize = 1 << 20;
    core::Input input(file);
    QByteArray bytes;
    bool atEnd = !input.readMore(bytes, pieceSize);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return false;
    const auto marks = [&bytes](int from) { return bytes.mid(from, 3) == "\xEF\xBB\xBF" ? from + 3 : from; };
    int from = marks(marks(0));
    std::exception_ptr failure;
    int searched = from;  // no line ends before here: a long line is not searched again
    for (;;) {
        const int end = atEnd ? bytes.size() : endOfWholeLines(bytes, std::max(from, searched - 1));
        searched = bytes.size();
        if (end > from) {
            if (!isUtf8(bytes.constData() + from, end - from))
                return false;
            // After a failure the rest is only checked: the failure stands if the file is UTF-8.
            if (!failure) {
                try {
                    take(std::string_view(bytes.constData() + from, size_t(end - from)));
                } catch (const std::runtime_error&) {
                    failure = std::current_exception();
                }
            }
            bytes.remove(0, end);
            searched -= end;
            from = 0;
        }
        if (atEnd)
            break;
        atEnd = !input.readMore(bytes, pieceSize);
    }
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

QString detectedEncoding(const QByteArray& bytes)
{
    const auto startsWith = [&](const QByteArray& mark) { return bytes.startsWith(mark); };
    if (startsWith(QByteArray("\xFF\xFE\0\0", 4)))
        return QStringLiteral("UTF-32LE");
    if (startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return QStringLiteral("UTF-32BE");
    if (startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    const QByteArray body = startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (isUtf8(body.constData(), body.size()))
        return QStringLiteral("UTF-8");
    return nameOf(detectEncoding(legacyLines(body).bytes));
}

}  // namespace core
