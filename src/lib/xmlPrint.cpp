#include "xmlPrint.h"

#include "report.h"

#include <algorithm>
#include <array>
#include <limits>

namespace xmlTree {

namespace {

[[noreturn]] void unwritableCharacter(const QString& text, uint codePoint)
{
    const QString shown = text.size() > 60 ? text.left(57) + QStringLiteral("...") : text;
    report::fail(QStringLiteral("the text \"%1\" holds the character U+%2, which an XML document cannot carry")
                     .arg(shown)
                     .arg(report::hexCode(codePoint)));
}

// The ASCII characters written as they are.
constexpr std::array<bool, 128> plainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
}();

constexpr qint64 maximumSize = std::numeric_limits<int>::max() - 64;

}  // namespace

void Buffer::escaped(const QString& text)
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

QByteArray Buffer::take()
{
    bytes_.resize(used_);
    used_ = 0;
    return std::move(bytes_);
}

char* Buffer::room(qint64 n)
{
    const qint64 needed = used_ + n;
    if (needed > bytes_.size()) {
        if (needed > maximumSize)
            report::fail(QStringLiteral("the document would be larger than %1 bytes, more than can be written").arg(maximumSize));
        bytes_.resize(int(std::min<qint64>(maximumSize, std::max<qint64>(needed, 2 * qint64(bytes_.size())))));
    }
    return bytes_.data() + used_;
}

Printer::Printer(const Element& root, const Namespaces& namespaces) : namespaces_(namespaces)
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
        out_.escaped(e.text);
        closeTag(e);
    }
}

// The children of a mixed-content element, without indentation or line breaks.
void Printer::inlineContent(const Element& e)
{
    for (const Element& child : e.children) {
        if (child.name.isEmpty()) {
            out_.escaped(child.text);
            continue;
        }
        openTag(child, -1);
        if (child.children.empty() && child.text.isEmpty()) {
            out_.append("/>", 2);
            continue;
        }
        out_.append('>');
        if (child.children.empty())
            out_.escaped(child.text);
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
    QString prefix;
    if (uri == xmlNamespace)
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
        out_.escaped(a.value);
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

}  // namespace xmlTree
