#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string_view>

// A hardened streaming XML parser for the readers of large inputs: the
// document is parsed piece by piece (libxml2's SAX2 push parser) and handed
// over one event at a time, so that neither the file nor its events are ever
// held whole. Nothing is loaded from outside the document (no DTD, no
// external entity, no network), no entity is substituted, and a document that
// declares entities or uses one it does not declare is refused. Elements nest
// at most maximumDepth deep, or as deep as the reader allows. A failure names
// the file and line (and the column where the parser gives one).
namespace xml {

class Stream {
public:
    enum class Event { startElement, endElement, text, endOfDocument };

    // Far deeper than most subtitle documents, and shallow enough that a
    // reader may recurse once a level.
    static constexpr int maximumDepth = 100;

    // Fills `into` with up to `size` bytes of the document and returns how
    // many it gave, 0 at the document's end; throws when it cannot read.
    using Source = std::function<qint64(char* into, qint64 size)>;

    // What a reader takes of an element, chosen by its local name and
    // namespace name when its start tag is read. Leaving out what is never
    // read saves recording it: most of a large document, often. The chooser
    // must answer the same for the same names: its answers are remembered.
    struct Choice {
        bool content = true;      // its elements and texts; without them, only its start and end events
        bool text = true;         // of its content, the texts directly in it
        unsigned char kind = 0;   // the reader's own code for the name, given back by kind()
        bool attributes = true;   // its attributes; without them, it shows none
    };
    using Chooser = Choice (*)(std::string_view localName, std::string_view namespaceName);

    // `fileName` only names the file in messages. Without a chooser, every
    // element is taken whole, of kind 0.
    Stream(Source source, const QString& fileName);
    Stream(Source source, const QString& fileName, Chooser choose, int maximumDepth = Stream::maximumDepth);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The next event; after endOfDocument, endOfDocument again. Consecutive
    // texts (character data, references, CDATA) make one event. Throws when
    // the document turns out not to be well-formed or breaks a guard, once
    // the events before that point have been taken.
    Event next();

    // The line of the current start element (where its tag ends) or text
    // (where it ends).
    qint64 line() const;

    // Of the current start element, in UTF-8: its local name and namespace
    // name ("" for none), and the value of its attribute of that local name
    // and namespace as written (defaults a DTD declares are not taken); an
    // empty view with a null data() for an attribute it does not have.
    std::string_view localName() const;
    std::string_view namespaceName() const;
    unsigned char kind() const;
    std::string_view attribute(std::string_view localName, std::string_view namespaceName = {}) const;

    // Its attributes one by one, for namespaces that come in several forms.
    struct Attribute {
        std::string_view localName;
        std::string_view namespaceName;
        std::string_view value;
    };
    int attributeCount() const;
    Attribute attributeAt(int i) const;

    // The current text, in UTF-8.
    std::string_view text() const;

    // "FILE, line N", for the readers' own messages.
    QString at(qint64 line) const;

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

}  // namespace xml
