/*
 * Tells a subtitle input's kind from one table of rows, each giving its name in messages,
 * extensions, XML root names and an optional first-bytes test. inputKindOf tries, in turn, a name
 * containing ".srt", the lower-cased extension, the root element for XML names, and last the
 * file's first 64 KiB. Those bytes are turned into UTF-8 when a UTF-8 or UTF-16 byte-order mark
 * starts them. Each row's test then runs in table order, and only a head starting with '<' after
 * white space goes on to its root element.
 */
#include "core/inputKind.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace core {

namespace {

// Enough for the root element after a long comment or document type.
constexpr qint64 headSize = 64 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The lines of `head` that hold more than white space, up to `count` of them.
QVector<std::string_view> firstLines(std::string_view head, int count)
{
    // Lines end at '\r' or '\n', so "1\r\n" yields "1" and then an empty piece, which is skipped
    // like any blank line and never counts towards `count`.
    QVector<std::string_view> lines;
    while (!head.empty() && lines.size() < count) {
        const size_t end = head.find_first_of("\r\n");
        const std::string_view line = trimmed(head.substr(0, end));
        if (!line.empty())
            lines << line;
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    }
    return lines;
}

bool isWebVtt(std::string_view head)
{
    constexpr std::string_view tag = "WEBVTT";
    // The tag must be the very first bytes and be followed by white space or the end, so " WEBVTT"
    // and "WEBVTT-x" are both refused.
    return head.substr(0, tag.size()) == tag && (head.size() == tag.size() || isBlank(head[tag.size()]));
}

bool isSubStationAlpha(std::string_view head)
{
    const QVector<std::string_view> lines = firstLines(head, 1);
    return !lines.isEmpty() &&
           QString::fromUtf8(lines[0].data(), int(lines[0].size())).compare(QLatin1String("[Script Info]"),
                                                                           Qt::CaseInsensitive) == 0;
}

// A cue number and a timing line, or a timing line, first.
bool isSrt(std::string_view head)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression timing(
        QStringLiteral("^[0-9]+:[0-9]{1,2}:[0-9]{1,2}([,.][0-9]{1,3})?[ \t]*-->[ \t]*[0-9]+:[0-9]{1,2}:[0-9]{1,2}"));
    const QVector<std::string_view> lines = firstLines(head, 2);
    const auto text = [&lines](int i) { return QString::fromUtf8(lines[i].data(), int(lines[i].size())); };
    if (lines.isEmpty())
        return false;
    // A timing line alone suffices, such as "00:00:01,000 --> 00:00:02,000"; only the end time's
    // hours, minutes and seconds must match, and anything after them is free.
    if (timing.match(text(0)).hasMatch())
        return true;
    // Otherwise the first nonblank line must be digits only and the second a timing line, as "1"
    // followed by a timing line.
    return lines.size() == 2 && number.match(text(0)).hasMatch() && timing.match(text(1)).hasMatch();
}

// MXF files start with the key of their header partition pack, a SMPTE universal label.
bool isMxf(std::string_view head)
{
    return head.substr(0, 4) == std::string_view("\x06\x0E\x2B\x34", 4);
}

// The bytes after a UTF-8 byte-order mark, or UTF-16 text with its mark made UTF-8.
QByteArray utf8Head(const QByteArray& head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return head.mid(3);
    const bool little = head.startsWith("\xFF\xFE");
    if (!little && !head.startsWith("\xFE\xFF"))
        return head;
    QString text;
    // Starts past the two-byte mark and takes whole pairs only, so an odd last byte is dropped; FF
    // FE 3C 00 reads as "<".
    for (int i = 2; i + 1 < head.size(); i += 2) {
        const auto low = uchar(head[little ? i : i + 1]);
        const auto high = uchar(head[little ? i + 1 : i]);
        text += QChar(ushort(high << 8 | low));
    }
    return text.toUtf8();
}

QByteArray headOf(const QString& file, bool& readable)
{
    QFile input(file);
    readable = QFileInfo(file).isFile() && input.open(QIODevice::ReadOnly);
    return readable ? input.read(headSize) : QByteArray();
}

std::optional<InputKind> kindOfRoot(const QString& root)
{
    for (const InputKindRow& row : inputKinds())
        if (row.xmlRoots.contains(root))
            return row.kind;
    return std::nullopt;
}

// An XML document that is not of a known kind is taken for Final Cut Pro XML,
// as every ".xml" file was, and its reader says why it refuses it.
InputKind kindOfXml(const QString& file)
{
    bool readable = false;
    const QByteArray head = utf8Head(headOf(file, readable));
    // An unreadable file or an unseen root gives an empty name, which no row lists, so it too
    // becomes Final Cut Pro XML.
    return kindOfRoot(xmlRoot(std::string_view(head.constData(), size_t(head.size()))))
        .value_or(InputKind::finalCutPro);
}

QString knownExtensions()
{
    QStringList extensions;
    for (const InputKindRow& row : inputKinds())
        for (const QString& extension : row.extensions)
            extensions << QLatin1Char('.') + extension;
    extensions << QStringLiteral(".xml");
    return extensions.join(QLatin1String(", "));
}

}  // namespace

const QVector<InputKindRow>& inputKinds()
{
    // Row order matters: kindFromFirstBytes takes the first row whose test passes, and the
    // extension lookup stops at the first row listing the extension.
    static const QVector<InputKindRow> rows = {
        {InputKind::srt, QStringLiteral("SRT"), QStringLiteral("SRT"), {QStringLiteral("srt")}, {}, isSrt},
        {InputKind::webVtt, QStringLiteral("WebVTT"), QStringLiteral("WebVTT"), {QStringLiteral("vtt")}, {},
         isWebVtt},
        {InputKind::subStationAlpha, QStringLiteral("SubStation Alpha"), QStringLiteral("SubStation Alpha"),
         {QStringLiteral("ass"), QStringLiteral("ssa")}, {}, isSubStationAlpha},
        {InputKind::ttml, QStringLiteral("TTML"), QStringLiteral("TTML"),
         {QStringLiteral("ttml"), QStringLiteral("dfxp")}, {QStringLiteral("tt")}, nullptr},
        {InputKind::finalCutPro, QStringLiteral("Final Cut Pro XML"), QStringLiteral("FinalCut"), {},
         {QStringLiteral("xmeml"), QStringLiteral("fcpxml")}, nullptr},
        {InputKind::interop, QStringLiteral("an Interop subtitle document (DCSubtitle)"), QStringLiteral("Interop"),
         {}, {QStringLiteral("DCSubtitle")}, nullptr},
        {InputKind::smpte, QStringLiteral("an SMPTE subtitle document (SubtitleReel)"), QStringLiteral("SMPTE"), {},
         {QStringLiteral("SubtitleReel")}, nullptr},
        {InputKind::mxf, QStringLiteral("an SMPTE timed text track file (MXF)"), QStringLiteral("MXF"),
         {QStringLiteral("mxf")}, {}, isMxf},
    };
    return rows;
}

const InputKindRow& rowOf(InputKind kind)
{
    for (const InputKindRow& row : inputKinds())
        if (row.kind == kind)
            return row;
    Q_UNREACHABLE();
}

std::optional<InputKind> inputKindOf(const QString& file)
{
    // Matched anywhere in the path, before the extension is looked at: "talk.srt.bak" is read as
    // SRT.
    if (file.contains(QLatin1String(".srt")))
        return InputKind::srt;
    const QString extension = QFileInfo(file).suffix().toLower();
    for (const InputKindRow& row : inputKinds())
        if (row.extensions.contains(extension))
            return row.kind;
    if (extension == QLatin1String("xml") || file.contains(QLatin1String(".xml")))
        return kindOfXml(file);
    bool readable = false;
    const QByteArray head = headOf(file, readable);
    return readable ? kindFromFirstBytes(head) : std::nullopt;
}

std::optional<InputKind> kindFromFirstBytes(const QByteArray& bytes)
{
    const QByteArray head = utf8Head(bytes);
    const std::string_view text(head.constData(), size_t(head.size()));
    for (const InputKindRow& row : inputKinds())
        if (row.firstBytes && row.firstBytes(text))
            return row.kind;
    const std::string_view start = trimmed(text);
    // Only a head that begins, after white space, with '<' is treated as XML; anything else has no
    // kind.
    if (start.empty() || start.front() != '<')
        return std::nullopt;
    return kindOfRoot(xmlRoot(start));
}

QString xmlRoot(std::string_view head)
{
    size_t pos = 0;
    const auto skipPast = [&](std::string_view end) {
        // An unterminated comment, instruction or document type moves `pos` to the end, which ends
        // the loop with no root.
        const size_t found = head.find(end, pos);
        pos = found == std::string_view::npos ? head.size() : found + end.size();
    };
    while (pos < head.size()) {
        if (isBlank(head[pos])) {
            ++pos;
        } else if (head.substr(pos, 4) == "<!--") {
            skipPast("-->");
        } else if (head.substr(pos, 2) == "<?") {
            skipPast("?>");
        } else if (head.substr(pos, 2) == "<!") {
            // A document type, perhaps with its own declarations in brackets.
            const size_t bracket = head.find_first_of("[>", pos);
            // When neither '[' nor '>' follows, `pos` becomes npos, and the skipPast below,
            // finding nothing from there, sets it to the end.
            pos = bracket;
            if (bracket != std::string_view::npos && head[bracket] == '[')
                skipPast("]");
            skipPast(">");
        } else if (head[pos] == '<') {
            // The name ends at white space, '/' or '>'; a head cut off within the name gives no
            // root.
            const size_t end = head.find_first_of(" \t\r\n/>", pos + 1);
            if (end == std::string_view::npos)
                return QString();
            const std::string_view name = head.substr(pos + 1, end - pos - 1);
            const size_t colon = name.find(':');
            // A namespace prefix is dropped, so "<tt:tt xmlns:tt=...>" gives "tt".
            const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
            return QString::fromUtf8(local.data(), int(local.size()));
        } else {
            return QString();
        }
    }
    return QString();
}

QString unrecognisedInput(const QString& file)
{
    // A path that is not a regular file, such as a missing file or a folder, gets a different
    // reason, since it had no bytes to look at.
    const QString why = QFileInfo(file).isFile()
                            ? QStringLiteral("its first bytes are not those of a known kind")
                            : QStringLiteral("the file cannot be read to tell it by its first bytes");
    return QStringLiteral("the type of \"%1\" is not recognised: its name ends in none of %2 (in any letter case), "
                          "and %3")
        .arg(file, knownExtensions(), why);
}

}  // namespace core
