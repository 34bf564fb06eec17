#include "xmlWrite.h"

#include "dcpmod.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace xmlWrite {

using xmlTree::Element;

namespace {

// "0041" for U+0041: four or more upper-case hexadecimal digits.
QString hexCode(uint code)
{
    return QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The text with line breaks and other control characters shown as escapes.
QString oneLine(const QString& message)
{
    QString line;
    line.reserve(message.size());
    for (const QChar c : message) {
        if (c == QLatin1Char('\n'))
            line += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            line += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            line += QStringLiteral("\\u") + hexCode(c.unicode());
        else
            line += c;
    }
    return line;
}

}  // namespace

void fail(const QString& message)
{
    constexpr int kept = 500;  // characters kept at each end of a longer message
    if (message.size() <= 2 * kept)
        throw std::runtime_error(oneLine(message).toStdString());
    const QString elided = QStringLiteral(" [... %1 characters ...] ").arg(message.size() - 2 * kept);
    throw std::runtime_error(oneLine(message.left(kept) + elided + message.right(kept)).toStdString());
}

int unwritable(QStringView text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort c = text[i].unicode();
        if (c < 0x20 ? c != '\t' && c != '\n' && c != '\r' : c == 0xFFFE || c == 0xFFFF)
            return c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            return c;
    }
    return -1;
}

QString characterName(int code)
{
    const QString kind = code < 0x20 || (code >= 0x7F && code < 0xA0) ? QStringLiteral("control character")
                         : QChar::isSurrogate(uint(code))               ? QStringLiteral("lone UTF-16 half")
                                                                        : QStringLiteral("noncharacter");
    return kind + QStringLiteral(" U+") + hexCode(uint(code));
}

void say(const QString& line)
{
    const QByteArray bytes = oneLine(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

namespace {

[[noreturn]] void unwritableCharacter(const QString& text, uint codePoint)
{
    const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    fail(QStringLiteral("the text \"%1\" holds the character U+%2, which an XML document cannot carry")
             .arg(shown)
             .arg(hexCode(codePoint)));
}

// The ASCII characters written as they are.
constexpr std::array<bool, 128> plainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
}();

// The growing text of a document. Appends write through a pointer into
// spare capacity: a film's document is hundreds of megabytes written a few
// bytes at a time, and per-append bookkeeping dominated the run time.
class Buffer {
public:
    void append(const char* bytes, int n) { commit(std::copy_n(bytes, n, room(n))); }
    void append(char c) { commit(std::fill_n(room(1), 1, c)); }
    void append(int count, char c) { commit(std::fill_n(room(count), count, c)); }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // `text` as UTF-8 with &, <, " and > escaped, refusing characters that
    // XML 1.0 does not allow (control characters, lone surrogates).
    void escaped(const QString& text)
    {
        const int n = text.size();
        char* p = room(n * 6);  // the longest form of one UTF-16 unit is "&quot;"
        const QChar* chars = text.constData();
        for (int i = 0; i < n; ++i) {
            uint c = chars[i].unicode();
            if (c < 0x80 && plainAscii[c]) {  // by far the most common case
                *p++ = char(c);
            } else if (c < 0x80) {
                switch (c) {
                case '&': p = std::copy_n("&amp;", 5, p); break;
                case '<': p = std::copy_n("&lt;", 4, p); break;
                case '>': p = std::copy_n("&gt;", 4, p); break;
                case '"': p = std::copy_n("&quot;", 6, p); break;
                default:
                    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                        unwritableCharacter(text, c);
                    *p++ = char(c);
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isSurrogate(c)) {
                if (!QChar::isHighSurrogate(c) || i + 1 >= n || !chars[i + 1].isLowSurrogate())
                    unwritableCharacter(text, c);
                c = QChar::surrogateToUcs4(ushort(c), chars[++i].unicode());
                *p++ = char(0xF0 | (c >> 18));
                *p++ = char(0x80 | ((c >> 12) & 0x3F));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else {
                if (c == 0xFFFE || c == 0xFFFF)
                    unwritableCharacter(text, c);
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        commit(p);
    }

    QByteArray take()
    {
        bytes_.resize(used_);
        used_ = 0;
        return std::move(bytes_);
    }

private:
    // At least n writable bytes at the end of the text.
    char* room(qint64 n)
    {
        const qint64 needed = used_ + n;
        if (needed > bytes_.size()) {
            if (needed > maximumSize)
                fail(QStringLiteral("the document would be larger than %1 bytes, more than can be written").arg(maximumSize));
            bytes_.resize(int(std::min<qint64>(maximumSize, std::max<qint64>(needed, 2 * qint64(bytes_.size())))));
        }
        return bytes_.data() + used_;
    }

    void commit(char* end) { used_ = int(end - bytes_.constData()); }

    static constexpr qint64 maximumSize = std::numeric_limits<int>::max() - 64;
    QByteArray bytes_;
    int used_ = 0;
};

// Writes documents by the output rules. Whole trees go through element();
// a long document can also be written piecewise with start() and end(), so
// that its elements need not all be in memory at once.
class Printer {
public:
    Printer(const Element& root, const Namespaces& namespaces) : namespaces_(namespaces)
    {
        out_.append(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
        collect(root);
    }

    QByteArray print(const Element& root)
    {
        element(root, 0);
        return take();
    }

    // A start tag (with the namespace declarations on the root) on its own line.
    void start(const Element& e, int depth)
    {
        openTag(e, depth);
        out_.append(">\n", 2);
    }

    void end(const Element& e, int depth)
    {
        out_.append(depth * 2, ' ');
        closeTag(e);
    }

    void element(const Element& e, int depth)
    {
        openTag(e, depth);
        if (!e.children.empty()) {
            out_.append(">\n", 2);
            for (const Element& child : e.children)
                element(child, depth + 1);
            end(e, depth);
        } else if (e.text.isEmpty()) {
            out_.append("/>\n", 3);
        } else {
            out_.append('>');
            out_.escaped(e.text);
            closeTag(e);
        }
    }

    QByteArray take() { return out_.take(); }

private:
    // Assigns prefixes in document order: an element's own name, then its attributes.
    void collect(const Element& e)
    {
        meet(e.ns, false);
        for (const xmlTree::Attribute& a : e.attributes)
            meet(a.ns, true);
        for (const Element& child : e.children)
            collect(child);
    }

    void meet(const QString& uri, bool attribute)
    {
        if (uri.isEmpty() || uri == xmlTree::xmlNamespace)
            return;
        // An unprefixed attribute is in no namespace, so one in the default
        // namespace needs a prefix of its own.
        const bool defaultForAttribute = attribute && uri == namespaces_.defaultUri;
        if (defaultForAttribute ? !defaultAttributePrefix_.isEmpty() : prefixOf_.contains(uri))
            return;
        QString prefix;
        if (uri == namespaces_.defaultUri && !attribute)
            prefix = QString();
        else if (namespaces_.prefixes.contains(uri) && !defaultForAttribute)
            prefix = namespaces_.prefixes.value(uri);
        else
            prefix = QStringLiteral("ns%1").arg(met_);
        ++met_;
        if (defaultForAttribute)
            defaultAttributePrefix_ = prefix;
        else
            prefixOf_.insert(uri, prefix);
        declarations_.insert(prefix, uri);
    }

    void name(const QString& uri, const QString& local, bool attribute)
    {
        QString prefix;
        if (uri == xmlTree::xmlNamespace)
            prefix = QStringLiteral("xml");
        else if (attribute && !uri.isEmpty() && uri == namespaces_.defaultUri)
            prefix = defaultAttributePrefix_;
        else if (!uri.isEmpty())
            prefix = prefixOf_.value(uri);
        if (!prefix.isEmpty()) {
            out_.escaped(prefix);
            out_.append(':');
        }
        out_.escaped(local);
    }

    void declaration(const QString& prefix, const QString& uri)
    {
        out_.append(prefix.isEmpty() ? QByteArrayLiteral(" xmlns=\"") : " xmlns:" + prefix.toUtf8() + "=\"");
        out_.escaped(uri);
        out_.append('"');
    }

    void openTag(const Element& e, int depth)
    {
        out_.append(depth * 2, ' ');
        out_.append('<');
        name(e.ns, e.name, false);
        if (depth == 0) {
            // QMap keeps the prefixes sorted, the empty default prefix first.
            for (auto it = declarations_.cbegin(); it != declarations_.cend(); ++it)
                declaration(it.key(), it.value());
        }
        for (const xmlTree::Attribute& a : e.attributes) {
            out_.append(' ');
            name(a.ns, a.name, true);
            out_.append("=\"", 2);
            out_.escaped(a.value);
            out_.append('"');
        }
    }

    void closeTag(const Element& e)
    {
        out_.append("</", 2);
        name(e.ns, e.name, false);
        out_.append(">\n", 2);
    }

    const Namespaces& namespaces_;
    QHash<QString, QString> prefixOf_;
    QString defaultAttributePrefix_;
    QMap<QString, QString> declarations_;  // prefix -> URI
    int met_ = 0;
    Buffer out_;
};

double decimalNumber(const QString& what, const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    bool ok = decimal.match(text).hasMatch();
    const double value = ok ? text.trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    return value;
}

void checkSize(const QString& size)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    bool ok = whole.match(size).hasMatch();
    const qulonglong value = ok ? size.toULongLong(&ok) : 0;
    if (!ok || value == 0)
        fail(QStringLiteral("size \"%1\" is not a positive whole number").arg(size));
}

// A file is read whole into one byte array, which holds less than 2 GiB; a
// larger file would be read as nothing at all.
void refuseTooLarge(const QFile& file, const QString& path)
{
    constexpr qint64 largest = std::numeric_limits<int>::max() - 64;
    if (file.size() > largest)
        fail(QStringLiteral("cannot read \"%1\": it is %2 bytes long, and at most %3 bytes can be read")
                 .arg(path)
                 .arg(file.size())
                 .arg(largest));
}

QByteArray readFont(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the font file \"%1\"").arg(path));
    refuseTooLarge(file, path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read the font file \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

// The job's own texts that the document carries as they are.
void checkWritable(const QString& field, const QString& text)
{
    const int c = unwritable(text);
    if (c >= 0)
        fail(QStringLiteral("the %1 \"%2\" holds the %3, which an XML document cannot carry")
                 .arg(field, text, characterName(c)));
}

// Removes the subtitle folder again unless the job got far enough to keep it.
struct FolderGuard {
    QString path;
    bool keep = false;
    ~FolderGuard()
    {
        if (!keep)
            QDir(path).removeRecursively();
    }
};

Element textLine(const QString& text, const QString& vPosition)
{
    Element textElement = xmlTree::make(QStringLiteral("Text"), text);
    textElement.attributes = {{{}, QStringLiteral("VAlign"), QStringLiteral("bottom")},
                              {{}, QStringLiteral("VPosition"), vPosition}};
    Element font = xmlTree::make(QStringLiteral("Font"));
    font.attributes = {{{}, QStringLiteral("Weight"), QStringLiteral("bold")}};
    font.children.push_back(std::move(textElement));
    return font;
}

}  // namespace

QByteArray prettify(const Element& root, const Namespaces& namespaces)
{
    return Printer(root, namespaces).print(root);
}

QString upperPosition(const QString& position, const QString& separation)
{
    const double sum = decimalNumber(QStringLiteral("position"), position) +
                       decimalNumber(QStringLiteral("separation"), separation);
    if (!std::isfinite(sum))
        fail(QStringLiteral("position \"%1\" and separation \"%2\" add up to more than a number can hold").arg(position, separation));
    char buffer[400];
    // Shortest digits that read back as the same double, in plain decimal form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, sum, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

Element subtitleHeader(const Job& job, const QString& subtitleId)
{
    Element root = xmlTree::make(QStringLiteral("DCSubtitle"));
    root.attributes = {{{}, QStringLiteral("Version"), QStringLiteral("1.0")}};
    root.children.push_back(xmlTree::make(QStringLiteral("SubtitleID"), subtitleId));
    root.children.push_back(xmlTree::make(QStringLiteral("MovieTitle"), job.title));
    root.children.push_back(xmlTree::make(QStringLiteral("ReelNumber"), QStringLiteral("1")));
    root.children.push_back(xmlTree::make(QStringLiteral("Language"), job.language));
    if (!job.font.isEmpty()) {
        Element loadFont = xmlTree::make(QStringLiteral("LoadFont"));
        loadFont.attributes = {{{}, QStringLiteral("Id"), QStringLiteral("theFontId")},
                               {{}, QStringLiteral("URI"), job.font}};
        root.children.push_back(std::move(loadFont));
    }
    return root;
}

Element runFont(const Job& job)
{
    Element font = xmlTree::make(QStringLiteral("Font"));
    if (!job.font.isEmpty())
        font.attributes.append({{}, QStringLiteral("Id"), QStringLiteral("theFontId")});
    font.attributes += QVector<xmlTree::Attribute>{
        {{}, QStringLiteral("Color"), job.color},
        {{}, QStringLiteral("Effect"), QStringLiteral("border")},
        {{}, QStringLiteral("EffectColor"), QStringLiteral("FF000000")},
        {{}, QStringLiteral("Italic"), QStringLiteral("no")},
        {{}, QStringLiteral("Size"), job.size},
        {{}, QStringLiteral("Script"), QStringLiteral("normal")},
        {{}, QStringLiteral("Underlined"), QStringLiteral("no")},
        {{}, QStringLiteral("Weight"), QStringLiteral("normal")}};
    return font;
}

// The Subtitle element of each cue. The two shapes are built once and only
// their values change from cue to cue, which spares a film's worth of
// allocations. A two-line cue has its first line at the upper position and
// its second at the lower one; a one-line cue has its line at the lower one.
class SubtitleElements {
public:
    SubtitleElements(const QString& upper, const QString& lower)
        : oneLine_(shape({lower})), twoLines_(shape({upper, lower}))
    {
    }

    const Element& of(const Cue& cue, int spotNumber)
    {
        if (cue.lines.isEmpty())
            fail(QStringLiteral("cue %1 (%2) has no text line").arg(spotNumber).arg(cue.TimeIn));
        Element& element = cue.lines.size() >= 2 ? twoLines_ : oneLine_;
        element.attributes[0].value = QString::number(spotNumber);
        element.attributes[1].value = cue.TimeIn;
        element.attributes[2].value = cue.TimeOut;
        for (size_t line = 0; line < element.children.size(); ++line)
            element.children[line].children[0].text = cue.lines[int(line)];
        return element;
    }

private:
    static Element shape(const QStringList& positions)
    {
        Element element = xmlTree::make(QStringLiteral("Subtitle"));
        element.attributes = {{{}, QStringLiteral("SpotNumber"), {}},
                              {{}, QStringLiteral("TimeIn"), {}},
                              {{}, QStringLiteral("TimeOut"), {}},
                              {{}, QStringLiteral("FadeUpTime"), QStringLiteral("0")},
                              {{}, QStringLiteral("FadeDownTime"), QStringLiteral("0")}};
        for (const QString& position : positions)
            element.children.push_back(textLine(QString(), position));
        return element;
    }

    Element oneLine_;
    Element twoLines_;
};

}  // namespace

QByteArray subtitleText(const Job& job, const SubtitleTable& subtitles_Dict, const QString& subtitleId)
{
    const QString upper = upperPosition(job.position, job.separation);
    const Element root = subtitleHeader(job, subtitleId);
    const Element font = runFont(job);

    // The cues are printed one at a time rather than built into one tree:
    // a long film's tree would take several times the memory of its text.
    Printer printer(root, {});
    printer.start(root, 0);
    for (const Element& child : root.children)
        printer.element(child, 1);
    if (subtitles_Dict.isEmpty()) {
        printer.element(font, 1);
    } else {
        printer.start(font, 1);
        SubtitleElements subtitles(upper, job.position);
        for (int i = 0; i < subtitles_Dict.size(); ++i)
            printer.element(subtitles.of(subtitles_Dict[i], i + 1), 2);
        printer.end(font, 1);
    }
    printer.end(root, 0);
    return printer.take();
}

QByteArray readFile(const QString& path)
{
    // Reading a pipe or a device could wait or run forever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("cannot read \"%1\": it is a folder, device or pipe, not a file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
    refuseTooLarge(file, path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

QString saveFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile commits even when writing out its buffer or syncing the file to
    // disk failed, so both are checked before the commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
#ifdef Q_OS_UNIX
    if (fsync(file.handle()) != 0)
        return QStringLiteral("syncing to disk failed: ") + qt_error_string(errno);
#endif
    return file.commit() ? QString() : file.errorString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    const QString error = saveFile(path, bytes);
    if (!error.isEmpty())
        fail(QStringLiteral("cannot write \"%1\": %2").arg(path, error));
}

QString interop(const Job& job, const SubtitleTable& subtitles_Dict)
{
    checkSize(job.size);
    checkWritable(QStringLiteral("title"), job.title);
    checkWritable(QStringLiteral("language"), job.language);
    checkWritable(QStringLiteral("font file name"), job.font);
    checkWritable(QStringLiteral("position"), job.position);
    checkWritable(QStringLiteral("package folder"), job.dcpDir);  // the new playlist's annotation in the packing list
    const QString outputDir = job.output.isEmpty() ? QStringLiteral(".") : job.output;
    if (!QFileInfo(outputDir).isDir())
        fail(QStringLiteral("the output folder \"%1\" does not exist").arg(job.output));
    const QByteArray fontBytes = job.path.isEmpty() ? QByteArray() : readFont(job.path);
    // The copy sits beside the document and must not take its place.
    if (job.font == QLatin1String("subtitle.xml"))
        fail(QStringLiteral("the font file \"%1\" cannot be called subtitle.xml, the name of the subtitle document").arg(job.path));

    const QString subtitleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray document = subtitleText(job, subtitles_Dict, subtitleId);
    // The package is checked completely before the subtitle folder exists, so
    // a package that cannot take the subtitle leaves nothing written.
    std::optional<dcpmod::Plan> plan;
    if (!job.dcpDir.isEmpty())
        plan = dcpmod::check(job.s_or_cc, job.dcpDir, outputDir, subtitles_Dict);

    const QString subtitleFolder = QDir(outputDir).filePath(subtitleId);
    if (!QDir(outputDir).mkdir(subtitleId))
        fail(QStringLiteral("cannot create the subtitle folder \"%1\"").arg(subtitleFolder));
    FolderGuard guard{subtitleFolder};
    if (!job.path.isEmpty())
        writeFile(QDir(subtitleFolder).filePath(job.font), fontBytes);
    writeFile(QDir(subtitleFolder).filePath(QStringLiteral("subtitle.xml")), document);
    guard.keep = true;
    if (plan)
        dcpmod::main(*plan, subtitleFolder, job.language, job.font);
    return subtitleId;
}

}  // namespace xmlWrite
