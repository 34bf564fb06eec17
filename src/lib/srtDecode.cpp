/*
 * Turns an SRT file's bytes into text. A named encoding is used as given, a UTF-16 byte-order mark
 * picks UTF-16, and bytes that are valid UTF-8 are read as UTF-8. Other bytes go through
 * `decodeLegacy`, which asks uchardet for the encoding and adds a warning naming it. Lines are
 * split with `lineEnd`, as the reader splits them, so the line numbers in warnings match the
 * reader's. `knownEncoding` and `encodingNames` answer questions about the encodings QTextCodec
 * offers.
 */
#include "srt.h"

#include "report.h"
#include "srtLines.h"

#include <QTextCodec>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace srt {

using report::fail;

namespace {

QTextCodec* windows1252()
{
    return QTextCodec::codecForName("Windows-1252");
}

QString nameOf(QTextCodec* codec)
{
    // Qt gives names such as "windows-1252"; the first letter is raised so that messages read
    // "Windows-1252".
    QString name = QString::fromLatin1(codec->name());
    if (name.startsWith(QLatin1String("windows-")))
        name[0] = QLatin1Char('W');
    return name;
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
QTextCodec* detectEncoding(const QByteArray& bytes)
{
    if (nonAscii(bytes.constData(), bytes.size()) < 4)
        return windows1252();
    // The deleter frees the detector on every return below, early ones included.
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                          uchardet_delete);
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return windows1252();
    uchardet_data_end(detector.get());
    const QByteArray name(uchardet_get_charset(detector.get()));
    // The body is already known not to be valid UTF-8, so an ASCII or UTF answer cannot describe
    // it.
    if (name.isEmpty() || name == "ASCII" || name.startsWith("UTF-") || name == "ISO-8859-1")
        return windows1252();
    QTextCodec* codec = QTextCodec::codecForName(name);
    return codec ? codec : windows1252();
}

bool validUtf8(const char* bytes, int size)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes, size, &state);
    // `remainingChars` catches a line that stops in the middle of a multibyte character, which
    // `invalidChars` alone would let through.
    return state.invalidChars == 0 && state.remainingChars == 0;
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

// Bytes that are not all UTF-8. Where most lines beyond ASCII are UTF-8, only
// the others are read in the detected encoding (a file pieced together from
// two); otherwise the whole file is.
QString decodeLegacy(const QByteArray& body, const QString& fileName, QStringList& warnings)
{
    QVector<int> badLines;
    QByteArray badBytes;
    int utf8Lines = 0;
    const auto eachLine = [&](auto visit) {
        int number = 0;
        for (int pos = 0, next = 0; pos < body.size(); pos = next) {
            const int end = lineEnd(body, pos, next);
            // A last line with no line break gets `next` one past the end, so it is clamped to the
            // size.
            visit(++number, pos, end, std::min(next, int(body.size())));
        }
    };
    eachLine([&](int number, int start, int end, int) {
        const char* line = body.constData() + start;
        if (!validUtf8(line, end - start)) {
            badLines << number;
            // Only the bad lines feed the detector; the line break keeps bytes of neighbouring
            // lines from running together.
            badBytes.append(line, end - start).append('\n');
        } else if (nonAscii(line, end - start) > 0) {
            ++utf8Lines;
        }
    });
    // A tie goes to the whole file. For example, 2 bad lines and 2 UTF-8 lines beyond ASCII decode
    // everything in the detected encoding, while 2 bad and 3 UTF-8 decode line by line.
    if (utf8Lines <= badLines.size()) {
        QTextCodec* codec = detectEncoding(body);
        warnings << QStringLiteral("%1: not valid UTF-8, read as %2").arg(fileName, nameOf(codec));
        return codec->toUnicode(body);
    }
    QTextCodec* codec = detectEncoding(badBytes);
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QString text;
    text.reserve(body.size());
    int bad = 0;
    eachLine([&](int number, int start, int end, int next) {
        const char* line = body.constData() + start;
        // `badLines` is in ascending line order, so one cursor moving forward finds each bad line.
        const bool legacy = bad < badLines.size() && badLines[bad] == number;
        bad += legacy ? 1 : 0;
        text += (legacy ? codec : utf8)->toUnicode(line, end - start);
        // The line-break bytes are ASCII and are copied unchanged, so the reader sees the same
        // breaks and numbers the lines alike.
        text += QLatin1String(body.constData() + end, next - end);
    });
    warnings << QStringLiteral("%1: %2 not valid UTF-8, read as %3")
                    .arg(fileName, lineList(badLines) + (badLines.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")),
                         nameOf(codec));
    return text;
}

QTextCodec* codecNamed(const QString& name)
{
    QTextCodec* codec = QTextCodec::codecForName(name.toLatin1());
    if (!codec)
        fail(QStringLiteral("the encoding \"%1\" is not known").arg(name));
    return codec;
}

}  // namespace

QString decode(const QByteArray& bytes, const QString& fileName, QStringList& warnings, const QString& encoding)
{
    if (!encoding.isEmpty())
        return codecNamed(encoding)->toUnicode(bytes);
    const auto startsWith = [&](const char* mark) { return bytes.startsWith(QByteArray(mark)); };
    // Checked before UTF-8, because such a file is not valid UTF-8; `mid(2)` drops the mark.
    if (startsWith("\xFF\xFE"))
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
    if (startsWith("\xFE\xFF"))
        return QTextCodec::codecForName("UTF-16BE")->toUnicode(bytes.mid(2));

    // A UTF-8 byte-order mark is dropped here, and also on the legacy path, so it never reaches
    // the detector.
    const QByteArray body = startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    text.clear();
    return decodeLegacy(body, fileName, warnings);
}

bool knownEncoding(const QString& name)
{
    // An empty name counts as unknown rather than as "no encoding chosen".
    return !name.isEmpty() && QTextCodec::codecForName(name.toLatin1()) != nullptr;
}

QStringList encodingNames()
{
    QStringList names;
    // Each encoding gives one line: its name, then its aliases. Sorting ignores case, and
    // `removeDuplicates` then drops identical lines, for example a codec listed under more than
    // one MIB.
    for (int mib : QTextCodec::availableMibs()) {
        const QTextCodec* codec = QTextCodec::codecForMib(mib);
        QString line = QString::fromLatin1(codec->name());
        for (const QByteArray& alias : codec->aliases())
            line += QLatin1Char(' ') + QString::fromLatin1(alias);
        names << line;
    }
    names.sort(Qt::CaseInsensitive);
    names.removeDuplicates();
    return names;
}

}  // namespace srt
