#pragma once

#include "xml/tree.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>

// The printer of the element tree: the one place that fixes the text form of
// every XML document written.
namespace xml {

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

// Takes a document's text piece by piece as it is printed.
using Sink = std::function<void(const char* bytes, qint64 size)>;

// The growing text of a document, held whole or, with a sink, handed to it
// in pieces of a mebibyte. Appends write through a pointer into spare room:
// a film's document is hundreds of megabytes written a few bytes at a time,
// and per-append bookkeeping dominated the run time.
class Buffer {
public:
    explicit Buffer(Sink sink = {}) : sink_(std::move(sink)) {}

    void append(const char* bytes, int n) { p_ = std::copy_n(bytes, n, room(n)); }
    void append(char c) { *room(1) = c; ++p_; }
    void append(int count, char c) { p_ = std::fill_n(room(count), count, c); }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // `text` as UTF-8 with &, <, " and > escaped, refusing characters that
    // XML 1.0 does not allow (control characters, lone surrogates).
    void escaped(const QString& text);
    // The same for text in UTF-8 (where a lone UTF-16 half may stand as the
    // three bytes of its code); `text` makes the string that a refusal shows.
    void escaped(const char* utf8, int size, const std::function<QString()>& text);

    // The text; with a sink, what is left of it is handed over instead.
    QByteArray take();

    // The length of the text not yet handed to the sink.
    qint64 size() const { return p_ - begin_; }

private:
    // At least n writable bytes at p_.
    char* room(qint64 n) { return n <= end_ - p_ ? p_ : makeRoom(n); }
    char* makeRoom(qint64 n);

    Sink sink_;
    QByteArray bytes_;
    char* begin_ = nullptr;  // bytes_'s data
    char* p_ = nullptr;      // the end of the text in it
    char* end_ = nullptr;    // the end of the room, no further than a document may grow
    qint64 handed_ = 0;      // bytes handed to the sink
};

// The printed text of an element with some of its values (attribute values
// or texts) left open, for an element printed many times over with only
// those values changed: the text around the open values, and which value
// follows each part but the last.
struct Pattern {
    QVector<QByteArray> parts;
    QVector<int> values;  // indexes into the open values
};

// Writes documents by the output rules of prettify. Whole trees go through
// element(); a long document can also be written piecewise with start() and
// end(), so that its elements need not all be in memory at once. The
// namespace declarations on the root are those of the tree given first.
class Printer {
public:
    // With a sink, the text goes to it as it is printed, not held whole.
    Printer(const Element& root, const Namespaces& namespaces, Sink sink = {});

    // A start tag (with the namespace declarations on the root) on its own line.
    void start(const Element& e, int depth);
    void end(const Element& e, int depth);
    void element(const Element& e, int depth);

    // What element(e, depth) would print, with the values at `open` (members
    // of e or of its descendants) left open; prints nothing.
    Pattern pattern(const Element& e, int depth, const QVector<const QString*>& open);
    // Prints a pattern with `value(i)` printing the open value i into each
    // of its gaps, with text() or utf8Text(): what element() prints for the
    // element with those values.
    template <typename Value> void print(const Pattern& pattern, Value value)
    {
        for (int i = 0; i < pattern.values.size(); ++i) {
            out_.append(pattern.parts[i]);
            value(pattern.values[i]);
        }
        out_.append(pattern.parts.last());
    }
    // An attribute value or text, escaped; utf8Text as Buffer::escaped.
    void text(const QString& text) { out_.escaped(text); }
    void utf8Text(const char* utf8, int size, const std::function<QString()>& text) { out_.escaped(utf8, size, text); }

    // The document's text; with a sink, the rest of it is handed over instead.
    QByteArray take() { return out_.take(); }

private:
    void collect(const Element& e);
    void meet(const QString& uri, bool attribute);
    void name(const QString& uri, const QString& local, bool attribute);
    void declaration(const QString& prefix, const QString& uri);
    void openTag(const Element& e, int depth);
    void inlineContent(const Element& e);
    void closeTag(const Element& e);
    // An attribute value or text, or a gap in the pattern being made.
    void value(const QString& text);

    const Namespaces namespaces_;
    QHash<QString, QString> prefixOf_;
    QString defaultAttributePrefix_;
    QMap<QString, QString> declarations_;  // prefix -> URI
    int met_ = 0;
    Buffer out_;
    QVector<const QString*> open_;  // while a pattern is made
    Pattern made_;
    QVector<qint64> gaps_;  // where its values go in out_
};

}  // namespace xml
