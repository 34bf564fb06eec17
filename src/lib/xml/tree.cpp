#include "xml/tree.h"

#include "core/report.h"

#include <QXmlStreamReader>

namespace xml {

namespace {

[[noreturn]] void parseFailure(const QString& fileName, const QXmlStreamReader& reader, const QString& what)
{
    core::fail(QStringLiteral("%1, line %2, column %3: %4")
                       .arg(fileName)
                       .arg(reader.lineNumber())
                       .arg(reader.columnNumber() + 1)  // the reader counts columns from 0
                       .arg(what));
}

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Deeper documents are refused rather than risk the stack; real ones nest a dozen levels.
constexpr int maximumDepth = 512;

// The reader lets lone UTF-16 halves of a UTF-16 document through; what is
// read must be printable again.
void refuseUnwritable(const QString& fileName, const QXmlStreamReader& reader, const QString& what, const QString& text)
{
    const int c = core::unwritable(text);
    if (c >= 0)
        parseFailure(fileName, reader,
                     QStringLiteral("%1 holds the %2, which an XML document cannot carry")
                         .arg(what, core::characterName(c)));
}

// The text read since the last child element: into a text node among the
// children when the content is mixed, unless it is only layout.
void keepMixedText(const QString& fileName, const QXmlStreamReader& reader, Element& element, QString& text,
                   Content content)
{
    if (content != Content::mixed || text.isEmpty())
        return;
    refuseUnwritable(fileName, reader, QStringLiteral("the text of the element \"%1\"").arg(element.name), text);
    const QString kept = trimLayout(text);
    text.clear();
    if (!kept.isEmpty())
        element.children.push_back(make(QString(), kept));
}

Element readElement(QXmlStreamReader& reader, const QString& fileName, int depth, Content content)
{
    if (depth > maximumDepth)
        parseFailure(fileName, reader, QStringLiteral("elements are nested more than %1 deep").arg(maximumDepth));
    Element element;
    element.ns = reader.namespaceUri().toString();
    element.name = reader.name().toString();
    // The reader lets NUL and other control characters through in names too.
    refuseUnwritable(fileName, reader, QStringLiteral("an element name"), reader.qualifiedName().toString());
    refuseUnwritable(fileName, reader, QStringLiteral("a namespace name"), element.ns);
    for (const QXmlStreamAttribute& a : reader.attributes()) {
        element.attributes.append({a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
        refuseUnwritable(fileName, reader, QStringLiteral("an attribute name"), a.qualifiedName().toString());
        refuseUnwritable(fileName, reader, QStringLiteral("a namespace name"), a.namespaceUri().toString());
        refuseUnwritable(fileName, reader, QStringLiteral("the attribute \"%1\"").arg(a.qualifiedName()),
                         element.attributes.constLast().value);
    }

    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            keepMixedText(fileName, reader, element, text, content);
            element.children.push_back(readElement(reader, fileName, depth + 1, content));
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EntityReference:
            parseFailure(fileName, reader, QStringLiteral("the entity \"%1\" is not defined").arg(reader.name()));
        case QXmlStreamReader::EndElement:
            refuseUnwritable(fileName, reader, QStringLiteral("the text of the element \"%1\"").arg(element.name),
                             text);
            if (!element.children.empty() && content == Content::mixed) {
                keepMixedText(fileName, reader, element, text, content);
            } else if (!isBlank(text)) {
                if (!element.children.empty())
                    parseFailure(fileName, reader,
                                 QStringLiteral("the element \"%1\" mixes text with elements, which is not supported")
                                     .arg(element.name));
                element.text = trimLayout(text);
            }
            return element;
        default:
            break;
        }
    }
    parseFailure(fileName, reader, reader.errorString());
}

}  // namespace

Element make(const QString& name, const QString& text)
{
    Element element;
    element.name = name;
    element.text = text;
    return element;
}

Element parse(const QByteArray& document, const QString& fileName, Content content)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                parseFailure(fileName, reader, QStringLiteral("the document declares entities, which are not read"));
            break;
        case QXmlStreamReader::StartElement: {
            Element root = readElement(reader, fileName, 1, content);
            while (!reader.atEnd())
                reader.readNext();
            if (reader.hasError())
                parseFailure(fileName, reader, reader.errorString());
            return root;
        }
        default:
            break;
        }
    }
    parseFailure(fileName, reader,
                 reader.hasError() ? reader.errorString() : QStringLiteral("the document has no root element"));
}

QString trimLayout(const QString& text)
{
    int start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    int end = text.size();
    while (end > start && text[end - 1].isSpace())
        --end;
    auto holdsBreak = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r'))
                return true;
        return false;
    };
    const int from = holdsBreak(0, start) ? start : 0;
    const int to = holdsBreak(end, text.size()) ? end : text.size();
    return text.mid(from, to - from);
}

Element* firstChild(Element& parent, const QString& name)
{
    for (Element& child : parent.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

const Element* firstChild(const Element& parent, const QString& name)
{
    return firstChild(const_cast<Element&>(parent), name);
}

QString childText(const Element& parent, const QString& name)
{
    const Element* child = firstChild(parent, name);
    return child ? child->text.trimmed() : QString();
}

}  // namespace xml
