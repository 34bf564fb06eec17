#pragma once

#include "xmlTree.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <algorithm>

// The printer of the element tree: the one place that fixes the text form of
// every XML document written.
namespace xmlTree {

// Which prefix each namespace URI is written with. `defaultUri` is declared
// without prefix; `prefixes` maps a URI to its fixed prefix. Any other
// namespace gets a generated "ns" prefix.
struct Namespaces {
    QString defaultUri;
    QMap<QString, QString> prefixes;
};

// The complete text of a document, in UTF-8: the declaration line, then the
// tree, two spaces of indentation a level, one element a line, text elements
// on one line, empty ones self-closing, &, <, " and > escaped. An element with
// mixed content goes on one line with nothing added inside it, since white
// space there would be text. Throws when a text holds a character that XML
// cannot carry.
QByteArray prettify(const Element& root, const Namespaces& namespaces = {});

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
    void escaped(const QString& text);

    QByteArray take();

private:
    // At least n writable bytes at the end of the text.
    char* room(qint64 n);
    void commit(char* end) { used_ = int(end - bytes_.constData()); }

    QByteArray bytes_;
    int used_ = 0;
};

// Writes documents by the output rules of prettify. Whole trees go through
// element(); a long document can also be written piecewise with start() and
// end(), so that its elements need not all be in memory at once. The
// namespace declarations on the root are those of the tree given first.
class Printer {
public:
    Printer(const Element& root, const Namespaces& namespaces);

    // A start tag (with the namespace declarations on the root) on its own line.
    void start(const Element& e, int depth);
    void end(const Element& e, int depth);
    void element(const Element& e, int depth);

    QByteArray take() { return out_.take(); }

private:
    void collect(const Element& e);
    void meet(const QString& uri, bool attribute);
    void name(const QString& uri, const QString& local, bool attribute);
    void declaration(const QString& prefix, const QString& uri);
    void openTag(const Element& e, int depth);
    void inlineContent(const Element& e);
    void closeTag(const Element& e);

    const Namespaces namespaces_;
    QHash<QString, QString> prefixOf_;
    QString defaultAttributePrefix_;
    QMap<QString, QString> declarations_;  // prefix -> URI
    int met_ = 0;
    Buffer out_;
};

}  // namespace xmlTree
