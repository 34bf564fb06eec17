#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <vector>

// A small element tree: what the package documents are read into, changed in,
// and handed to the printer (prettify, in xmlPrint.h).
namespace xml {

// The namespace the XML recommendation reserves for the prefix "xml".
inline const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

struct Attribute {
    QString ns;    // namespace URI, empty for none
    QString name;  // local name
    QString value;
};

// An element. A child without a name is a text node: an element holding one
// has mixed content, text and elements in order (the reader makes one only
// when asked to keep mixed content).
struct Element {
    QString ns;    // namespace URI, empty for none (written unprefixed)
    QString name;  // local name, "" for a text node
    QVector<Attribute> attributes;
    QString text;  // the content of an element without children
    std::vector<Element> children;
};

// A new element with the given local name, no namespace, and optional text.
Element make(const QString& name, const QString& text = QString());

// Parses a whole document into its root element. Comments, processing
// instructions, the declaration and namespace prefixes are not kept. Texts
// that are only white space are dropped; other texts lose white space at their
// very start or end only where that white space holds a line break (layout
// indentation), and are otherwise kept exactly. No DTD or external entity is
// ever loaded: a document that declares entities is refused. Throws
// std::runtime_error naming `fileName`, the line and the column. An element
// that mixes text with elements is refused, unless `content` keeps mixed
// content: then its texts are text nodes among its children, each kept as a
// text of its own would be.
enum class Content { elementsOrText, mixed };
Element parse(const QByteArray& document, const QString& fileName, Content content = Content::elementsOrText);

// A text as the reader keeps it: without the white space at either end
// where that run holds a line break (layout indentation).
QString trimLayout(const QString& text);

// The first child with this local name, or nullptr.
Element* firstChild(Element& parent, const QString& name);
const Element* firstChild(const Element& parent, const QString& name);

// The text of the first child with this local name, trimmed; "" when there is none.
QString childText(const Element& parent, const QString& name);

}  // namespace xml
