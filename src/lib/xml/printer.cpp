#include "xml/printer.h"

#include "core/report.h"

#include <algorithm>
#include <array>
#include <limits>

namespace xml {

namespace {

[[noreturn]] void unwritableCharacter(const QString& text, uint codePoint)
{
    const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    core::fail(QStringLiteral("the text \"%1\" holds the character U+%2, which an XML document cannot carry")
                     .arg(shown)
                     .arg(core::hexCode(codePoint)));
}

// The ASCII characters written as they are.
constexpr std::array<bool, 128> plainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
}();

// The bytes of UTF-8 text written as they are, one at a time: plain ASCII,
// and all bytes beyond it but the first bytes of the sequences where
// characters that XML cannot carry stand (ED and EF: U+D000 to U+DFFF and
// U+F000 to U+FFFF), which are looked at more closely.
constexpr std::array<bool, 256> plainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
        plain[size_t(c)] = c < 0x80 ? plainAscii[size_t(c)] : c != 0xED && c != 0xEF;
    return plain;
}();

constexpr qint64 maximumSize = std::numeric_limits<int>::max() - 64;

// Copies the units from `s` on that are printed as they stand (ASCII from
// space to DEL, but for & < > "), one byte each, up to another one or the
// end; returns where it stopped.
const ushort* copyPlain(const ushort* s, const ushort* end, char*& p)
{
    for (; s < end && *s < 0x80 && plainAscii[*s]; ++s)
        *p++ = char(*s);
    return s;
}

// Writes the ASCII character `c` at `p`, escaped where XML needs it, and
// moves `p` past it; false for a control character that XML cannot carry.
inline bool putAscii(char*& p, uint c)
{
    switch (c) {
    case '&': p = std::copy_n("&amp;", 5, p); return true;
    case '<': p = std::copy_n("&lt;", 4, p); return true;
    case '>': p = std::copy_n("&gt;", 4, p); return true;
    case '"': p = std::copy_n("&quot;", 6, p); return true;
    default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        *p++ = char(c);
        return true;
    }
}

}  // namespace

void Buffer::escaped(const QString& text)
{
    const int n = text.size();
    char* p = room(qint64(n) * 6);  // the longest form of one UTF-16 unit is "&quot;"
    const ushort* const units = reinterpret_cast<const ushort*>(text.constData());
    const ushort* const end = units + n;
    for (const ushort* s = copyPlain(units, end, p); s < end; s = copyPlain(s, end, p)) {
        uint c = *s++;
        if (c < 0x80) {
            if (!putAscii(p, c))
                unwritableCharacter(text, c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || s == end || !QChar::isLowSurrogate(*s))
                unwritableCharacter(text, c);
            c = QChar::surrogateToUcs4(ushort(c), *s++);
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
    p_ = p;
}

void Buffer::escaped(const char* utf8, int size, const std::function<QString()>& text)
{
    char* p = room(qint64(size) * 6);
    const uchar* s = reinterpret_cast<const uchar*>(utf8);
    const uchar* const end = s + size;
    while (s < end) {
        for (; s < end && plainByte[*s]; ++s)
            *p++ = char(*s);
        if (s == end)
            break;
        const uint c = *s++;
        if (c < 0x80) {
            if (!putAscii(p, c))
                unwritableCharacter(text(), c);
        } else {
            // Of the characters beyond ASCII, U+FFFE, U+FFFF (EF BF BE, EF BF BF)
            // and UTF-16 halves (ED A0 80 to ED BF BF) cannot be carried.
            if (end - s >= 2 && ((c == 0xEF && s[0] == 0xBF && s[1] >= 0xBE) || (c == 0xED && s[0] >= 0xA0)))
                unwritableCharacter(text(), ((c & 0x0F) << 12) | ((s[0] & 0x3FU) << 6) | (s[1] & 0x3FU));
            *p++ = char(c);
        }
    }
    p_ = p;
}

QByteArray Buffer::take()
{
    const int used = int(p_ - begin_);
    p_ = begin_;
    if (sink_) {
        if (used > 0)
            sink_(begin_, used);
        handed_ += used;
        return QByteArray();
    }
    bytes_.resize(used);
    begin_ = p_ = end_ = nullptr;
    return std::move(bytes_);
}

char* Buffer::makeRoom(qint64 n)
{
    // A mebibyte at a time for the sink: few writes, and the buffer stays in the cache.
    constexpr qint64 pieceSize = 1 << 20;
    qint64 used = p_ - begin_;
    if (handed_ + used + n > maximumSize)
        core::fail(QStringLiteral("the document would be larger than %1 bytes, more than can be written").arg(maximumSize));
    if (sink_ && used > 0) {
        sink_(begin_, used);
        handed_ += used;
        used = 0;
    }
    if (used + n > bytes_.size()) {
        const qint64 size = sink_ ? std::max(pieceSize, n) : std::max<qint64>(used + n, 2 * qint64(bytes_.size()));
        bytes_.resize(int(std::min(maximumSize, size)));
        begin_ = bytes_.data();
    }
    p_ = begin_ + used;
    end_ = begin_ + std::min<qint64>(bytes_.size(), maximumSize - handed_);
    return p_;
}

Printer::Printer(const Element& root, const Namespaces& namespaces, Sink sink)
    : namespaces_(namespaces), out_(std::move(sink))
{
    out_.append(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    collect(root);
}

void Printer::start(const Element& e, int depth)
{
    openTag(e, depth);
    out_.append(">\n", 2);
}

void Printer::end(const Element& e, int depth)
{
    out_.append(depth * 2, ' ');
    closeTag(e);
}

namespace {

bool hasMixedContent(const Element& e)
{
    return std::any_of(e.children.begin(), e.children.end(), [](const Element& child) { return child.name.isEmpty(); });
}

}  // namespace

void Printer::element(const Element& e, int depth)
{
    openTag(e, depth);
    if (hasMixedContent(e)) {
        out_.append('>');
        inlineContent(e);
        closeTag(e);
    } else if (!e.children.empty()) {
        out_.append(">\n", 2);
        for (const Element& child : e.children)
            element(child, depth + 1);
        end(e, depth);
    } else if (e.text.isEmpty()) {
        out_.append("/>\n", 3);
    } else {
        out_.append('>');
        value(e.text);
        closeTag(e);
    }
}

Pattern Printer::pattern(const Element& e, int depth, const QVector<const QString*>& open)
{
    Buffer printed;
    std::swap(printed, out_);
    open_ = open;
    made_ = Pattern();
    gaps_.clear();
    element(e, depth);
    open_.clear();
    std::swap(printed, out_);
    const QByteArray text = printed.take();
    qint64 from = 0;
    for (qint64 gap : gaps_) {
        made_.parts.append(text.mid(int(from), int(gap - from)));
        from = gap;
    }
    made_.parts.append(text.mid(int(from)));
    return std::move(made_);
}

void Printer::value(const QString& text)
{
    const int open = open_.isEmpty() ? -1 : open_.indexOf(&text);
    if (open < 0) {
        out_.escaped(text);
        return;
    }
    made_.values.append(open);
    gaps_.append(out_.size());
}

// The children of a mixed-content element, without indentation or line breaks.
void Printer::inlineContent(const Element& e)
{
    for (const Element& child : e.children) {
        if (child.name.isEmpty()) {
            value(child.text);
            continue;
        }
        openTag(child, -1);
        if (child.children.empty() && child.text.isEmpty()) {
            out_.append("/>", 2);
            continue;
        }
        out_.append('>');
        if (child.children.empty())
            value(child.text);
        else
            inlineContent(child);
        out_.append("</", 2);
        name(child.ns, child.name, false);
        out_.append('>');
    }
}

// Assigns prefixes in document order: an element's own name, then its attributes.
void Printer::collect(const Element& e)
{
    meet(e.ns, false);
    for (const Attribute& a : e.attributes)
        meet(a.ns, true);
    for (const Element& child : e.children)
        collect(child);
}

void Printer::meet(const QString& uri, bool attribute)
{
    if (uri.isEmpty() || uri == xmlNamespace)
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

void Printer::name(const QString& uri, const QString& local, bool attribute)
{
    if (!uri.isEmpty()) {
        const QString prefix = uri == xmlNamespace                             ? QStringLiteral("xml")
                               : attribute && uri == namespaces_.defaultUri ? defaultAttributePrefix_
                                                                            : prefixOf_.value(uri);
        if (!prefix.isEmpty()) {
            out_.escaped(prefix);
            out_.append(':');
        }
    }
    out_.escaped(local);
}

void Printer::declaration(const QString& prefix, const QString& uri)
{
    out_.append(prefix.isEmpty() ? QByteArrayLiteral(" xmlns=\"") : " xmlns:" + prefix.toUtf8() + "=\"");
    out_.escaped(uri);
    out_.append('"');
}

// A depth of -1 is an element inside mixed content: no indentation.
void Printer::openTag(const Element& e, int depth)
{
    out_.append(std::max(depth, 0) * 2, ' ');
    out_.append('<');
    name(e.ns, e.name, false);
    if (depth == 0) {
        // QMap keeps the prefixes sorted, the empty default prefix first.
        for (auto it = declarations_.cbegin(); it != declarations_.cend(); ++it)
            declaration(it.key(), it.value());
    }
    for (const Attribute& a : e.attributes) {
        out_.append(' ');
        name(a.ns, a.name, true);
        out_.append("=\"", 2);
        value(a.value);
        out_.append('"');
    }
}

void Printer::closeTag(const Element& e)
{
    out_.append("</", 2);
    name(e.ns, e.name, false);
    out_.append(">\n", 2);
}

QByteArray prettify(const Element& root, const Namespaces& namespaces)
{
    Printer printer(root, namespaces);
    printer.element(root, 0);
    return printer.take();
}

}  // namespace xml
