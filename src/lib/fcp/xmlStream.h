#pragma once

// The XML side of the Final Cut Pro reader: an export parsed by expat piece
// by piece and handed to the reader (finalCutPro.cpp) one event at a time,
// so that neither the file nor its events are ever held whole. No DTD or
// external entity is loaded, a document that declares entities is refused,
// and a document that is not well-formed is refused naming the file, line
// and column.

#include <QLatin1String>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace fcp {

// The element names the reader tells apart; any other name is `other`.
enum class Name : unsigned char {
    other,
    alignment,
    clipitem,
    effect,
    effectid,
    enabled,
    end,
    filter,
    generatoritem,
    in,
    media,
    name,
    ntsc,
    parameter,
    parameterid,
    rate,
    sequence,
    start,
    timebase,
    track,
    transitionitem,
    value,
    video,
    xmeml,
};

// The element name of `name`, which is not `other`.
QLatin1String spelling(Name name);

// Whether the reader reads the text of an element of this name (<name>,
// <start>...); it reads no text of the others (<track>, <rate>...), which
// hold elements or are skipped.
bool holdsText(Name name);

// Whether the reader names an element of this name by its line in a message
// (<generatoritem>, <start>...), whatever the element holds.
bool isNamedByLine(Name name);

class XmlStream {
public:
    // A text is the character data that follows the start tag of an element
    // that holdsText, in one or more events; what follows any other start tag
    // or an end tag is left out. An element named `other` makes its start and
    // end events and none for what it holds, which the reader skips unseen.
    enum class Event { startElement, endElement, text, entityReference, endOfDocument };

    // Fills `into` with up to `size` bytes of the document and returns how
    // many it gave, 0 at the document's end; throws when it cannot read.
    using Source = std::function<qint64(char* into, qint64 size)>;

    // `fileName` only names the file in messages.
    XmlStream(Source source, const QString& fileName);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // The next event; after endOfDocument, endOfDocument again. Throws when
    // the document turns out not to be well-formed or declares entities,
    // once the events before that point have been taken.
    Event next();

    // Of the current start element: its name, as known to the reader and as
    // written (without a namespace), and its "id" attribute.
    Name name() const;
    QString elementName() const;
    QString id() const;

    // The line of the current entity reference, or of the current start
    // element when it isNamedByLine, is the root, or stands in an element
    // that holdsText (which the reader refuses); 0 for other elements, whose
    // lines are not taken: expat counts lines anew at every call.
    qint64 line() const;

    // Appends the current text to `text`.
    void appendText(QString& text) const;
    // Appends the current text, in UTF-8, to `text`.
    void appendText(std::string& text) const;

    // The name of the current entity reference: an entity the document
    // uses but does not declare (its declaration would be in an external
    // DTD, which is not read).
    QString entityName() const;

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

}  // namespace fcp
