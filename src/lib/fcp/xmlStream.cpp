#include "fcp/xmlStream.h"

#include "core/report.h"

#include <expat.h>

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace fcp {

namespace {

// expat hands over the events of a whole piece in one go; they wait in a
// batch until the reader takes them. No text or name in the batch is longer
// than the input it comes from (entities are refused, attribute defaults not
// taken), so a batch stays within a small multiple of the piece's size.
constexpr int pieceSize = 64 * 1024;

// Cannot occur in a name or a namespace name.
constexpr XML_Char namespaceSeparator = '\n';

// In the order of Name, which follows `other`.
constexpr std::string_view knownNames[] = {
    "alignment", "clipitem", "effect", "effectid", "enabled", "end", "filter", "generatoritem", "in", "media",
    "name", "ntsc", "parameter", "parameterid", "rate", "sequence", "start", "timebase", "track", "transitionitem",
    "value", "video", "xmeml",
};
static_assert(std::size(knownNames) == std::size_t(Name::xmeml), "a name for every Name");

// Names are looked up for every element: by a slot computed from their
// length and first and last letters, which no two known names share.
constexpr std::size_t slotCount = 64;

constexpr std::size_t slotOf(std::string_view name)
{
    return (name.size() + 6 * static_cast<unsigned char>(name.front()) + static_cast<unsigned char>(name.back())) % slotCount;
}

struct SlotTable {
    unsigned char names[slotCount] = {};  // Name by slot; `other` where none
};

constexpr SlotTable slotTable()
{
    SlotTable table;
    for (std::size_t i = 0; i < std::size(knownNames); ++i)
        table.names[slotOf(knownNames[i])] = static_cast<unsigned char>(i + 1);
    return table;
}
constexpr SlotTable knownSlots = slotTable();

constexpr bool slotsApart()
{
    std::size_t taken = 0;
    for (const unsigned char name : knownSlots.names)
        taken += name != 0;
    return taken == std::size(knownNames);
}
static_assert(slotsApart(), "two known names share a slot");

Name nameOf(std::string_view name)
{
    if (name.empty())
        return Name::other;
    const unsigned char index = knownSlots.names[slotOf(name)];
    if (index == 0)
        return Name::other;
    const std::string_view known = knownNames[index - 1];
    if (known.size() != name.size())
        return Name::other;
    for (std::size_t i = 0; i < known.size(); ++i)  // too short to be worth a call to memcmp
        if (known[i] != name[i])
            return Name::other;
    return Name(index);
}

// An element's name without its namespace, which expat writes before it.
std::string_view localName(const XML_Char* name)
{
    const XML_Char* local = name;
    const XML_Char* end = name;
    for (; *end; ++end)
        if (*end == namespaceSeparator)
            local = end + 1;
    return std::string_view(local, std::size_t(end - local));
}

// expat reads a UTF-16 high half followed by anything but a low half as if
// the two made a pair, which would change the text without a word. Such a
// lone half is rewritten as U+FFFF, which is not a character: expat then
// refuses the document at that line and column, as it refuses a lone low half.
class LoneHalves {
public:
    // Rewrites the lone high halves among bytes[0, size), the next piece of
    // the document, and returns how many bytes can be parsed; the others (at
    // most 3: a half unit, a high half whose partner may follow) wait for
    // the next piece.
    qint64 check(char* bytes, qint64 size, bool last)
    {
        if (!orderKnown_ && size >= 2) {
            orderKnown_ = true;
            order_ = byteOrder(uchar(bytes[0]), uchar(bytes[1]));
        }
        if (order_ == Order::none)
            return size;
        qint64 i = 0;
        for (; i + 1 < size; i += 2) {
            if (!isHigh(unit(bytes + i)))
                continue;
            if (i + 3 < size && isLow(unit(bytes + i + 2))) {
                i += 2;
                continue;
            }
            if (i + 3 >= size && !last)
                return i;
            bytes[i] = bytes[i + 1] = char(0xFF);
        }
        return last ? size : i;
    }

private:
    enum class Order { none, littleEndian, bigEndian };

    // From the byte order mark, or from the "<" a document without one starts with.
    static Order byteOrder(uchar first, uchar second)
    {
        if ((first == 0xFF && second == 0xFE) || (first == '<' && second == 0))
            return Order::littleEndian;
        if ((first == 0xFE && second == 0xFF) || (first == 0 && second == '<'))
            return Order::bigEndian;
        return Order::none;
    }

    unsigned unit(const char* at) const
    {
        const unsigned first = uchar(at[0]), second = uchar(at[1]);
        return order_ == Order::littleEndian ? first | second << 8 : first << 8 | second;
    }

    static bool isHigh(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static bool isLow(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    bool orderKnown_ = false;
    Order order_ = Order::none;
};

}  // namespace

QLatin1String spelling(Name name)
{
    const std::string_view text = knownNames[std::size_t(name) - 1];
    return QLatin1String(text.data(), int(text.size()));
}

bool holdsText(Name name)
{
    switch (name) {
    case Name::alignment:
    case Name::effectid:
    case Name::enabled:
    case Name::end:
    case Name::in:
    case Name::name:
    case Name::ntsc:
    case Name::parameterid:
    case Name::start:
    case Name::timebase:
    case Name::value:
        return true;
    default:
        return false;
    }
}

bool isNamedByLine(Name name)
{
    switch (name) {
    case Name::clipitem:
    case Name::end:
    case Name::generatoritem:
    case Name::in:
    case Name::rate:
    case Name::sequence:
    case Name::start:
    case Name::timebase:
    case Name::transitionitem:
        return true;
    default:
        return false;
    }
}

struct XmlStream::Parser {
    // A stretch of `bytes`.
    struct Span {
        int at = 0;
        int size = -1;  // none
    };

    struct Record {
        Event event;
        Name name;
        qint64 line;
        Span text;  // a text, an entity's name, or the name of an element whose Name is `other`
        Span id;
    };

    enum class State { reading, finished, failed };

    Parser(Source source, const QString& fileName)
        : xml(XML_ParserCreateNS(nullptr, namespaceSeparator)), source(std::move(source)), fileName(fileName)
    {
        if (!xml)
            throw std::bad_alloc();
        // Never set: the handler of external entities, without which expat loads nothing.
        XML_SetParamEntityParsing(xml, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUserData(xml, this);
        XML_SetEntityDeclHandler(xml, entityDeclaration);
        XML_SetSkippedEntityHandler(xml, skippedEntity);
        XML_SetElementHandler(xml, startElement, endElement);
        bytes.reserve(2 * pieceSize);
    }

    ~Parser() { XML_ParserFree(xml); }

    Span keep(const char* text, std::size_t size)
    {
        const Span span{int(bytes.size()), int(size)};
        bytes.append(text, size);
        return span;
    }

    void add(const Record& record) { records.push_back(record); }

    qint64 currentLine() const { return qint64(XML_GetCurrentLineNumber(xml)); }

    static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Parser& parser = *static_cast<Parser*>(data);
        if (parser.otherDepth > 0) {
            ++parser.otherDepth;
            return;
        }
        const std::string_view local = localName(name);
        Record record{Event::startElement, nameOf(local), 0, {}, {}};
        if (isNamedByLine(record.name) || parser.inText || !parser.rootSeen)
            record.line = parser.currentLine();
        parser.rootSeen = true;
        parser.inText = holdsText(record.name);
        if (record.name == Name::other) {
            record.text = parser.keep(local.data(), local.size());
            parser.otherDepth = 1;
        }
        // Written attributes come first; the defaults that the document's DTD
        // declares after them are not taken: one short tag could carry a long id.
        const int written = XML_GetSpecifiedAttributeCount(parser.xml);
        for (int i = 0; i < written; i += 2) {
            if (std::strcmp(attributes[i], "id") == 0) {
                record.id = parser.keep(attributes[i + 1], std::strlen(attributes[i + 1]));
                break;
            }
        }
        parser.add(record);
        // Most of a document's texts are never read: the white space between
        // elements, above all, follows start tags of elements that hold no text.
        XML_SetCharacterDataHandler(parser.xml, parser.inText ? characters : nullptr);
    }

    // The text after an end tag is never read: it lies between elements, or
    // beside elements in a text, which is refused. Without a handler, expat
    // does not hand it over.
    static void XMLCALL endElement(void* data, const XML_Char*)
    {
        Parser& parser = *static_cast<Parser*>(data);
        if (parser.otherDepth > 1) {
            --parser.otherDepth;
            return;
        }
        parser.otherDepth = 0;
        parser.add({Event::endElement, Name::other, 0, {}, {}});
        parser.inText = false;
        XML_SetCharacterDataHandler(parser.xml, nullptr);
    }

    // expat may cut a text into several calls; they make one event.
    static void XMLCALL characters(void* data, const XML_Char* text, int size)
    {
        Parser& parser = *static_cast<Parser*>(data);
        if (!parser.records.empty() && parser.records.back().event == Event::text) {
            parser.bytes.append(text, std::size_t(size));
            parser.records.back().text.size += size;
            return;
        }
        parser.add({Event::text, Name::other, 0, parser.keep(text, std::size_t(size)), {}});
    }

    // A reference to an entity that is not declared, let through by expat
    // only where the document has an external DTD, which is not read.
    static void XMLCALL skippedEntity(void* data, const XML_Char* name, int isParameterEntity)
    {
        Parser& parser = *static_cast<Parser*>(data);
        if (!isParameterEntity && parser.otherDepth == 0)
            parser.add({Event::entityReference, Name::other, parser.currentLine(), parser.keep(name, std::strlen(name)), {}});
    }

    static void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*)
    {
        Parser& parser = *static_cast<Parser*>(data);
        parser.refusal = QStringLiteral("%1, line %2: the document declares entities, which are not read")
                             .arg(parser.fileName, QString::number(parser.currentLine()));
        XML_StopParser(parser.xml, XML_FALSE);
    }

    void parseNextPiece()
    {
        if (parsePiece() == XML_STATUS_ERROR) {
            state = State::failed;
            failure = refusal.isEmpty() ? parserError() : refusal;
        } else if (lastPiece) {
            state = State::finished;
        }
    }

    // The next piece goes straight into expat's buffer, after what waited
    // from the piece before.
    XML_Status parsePiece()
    {
        char* buffer = static_cast<char*>(XML_GetBuffer(xml, int(waiting.size()) + pieceSize));
        if (!buffer)
            throw std::bad_alloc();
        std::memcpy(buffer, waiting.data(), waiting.size());
        const qint64 read = source(buffer + waiting.size(), pieceSize);
        lastPiece = read == 0;
        const qint64 size = qint64(waiting.size()) + read;
        const qint64 ready = loneHalves.check(buffer, size, lastPiece);
        waiting.assign(buffer + ready, std::size_t(size - ready));
        return XML_ParseBuffer(xml, int(ready), lastPiece);
    }

    // Kept apart from next(), which runs for every event, so that next()
    // stays a few instructions long.
    [[gnu::noinline]] Event nextBatch()
    {
        records.clear();
        bytes.clear();
        current = 0;
        while (records.empty()) {
            if (state == State::failed)
                core::fail(failure);
            if (state == State::finished)
                records.push_back({Event::endOfDocument, Name::other, 0, {}, {}});
            else
                parseNextPiece();
        }
        return records.front().event;
    }

    QString parserError() const
    {
        return QStringLiteral("%1, line %2, column %3: %4")
            .arg(fileName, QString::number(XML_GetCurrentLineNumber(xml)),
                 QString::number(XML_GetCurrentColumnNumber(xml) + 1),  // counted from 0 by expat
                 QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(xml))));
    }

    QString text(const Span& span) const { return QString::fromUtf8(bytes.data() + span.at, span.size); }

    XML_Parser xml;
    const Source source;
    const QString fileName;
    State state = State::reading;
    bool lastPiece = false;
    bool rootSeen = false;
    bool inText = false;  // after the start tag of an element that holdsText, before the next end tag
    int otherDepth = 0;   // 1 in an element named `other`, more in the elements it holds
    std::string waiting;
    LoneHalves loneHalves;
    std::vector<Record> records;  // the batch
    std::string bytes;            // the batch's texts and names
    std::size_t current = 0;
    QString refusal;
    QString failure;
};

XmlStream::XmlStream(Source source, const QString& fileName) : parser_(new Parser(std::move(source), fileName)) {}

XmlStream::~XmlStream() = default;

XmlStream::Event XmlStream::next()
{
    Parser& parser = *parser_;
    if (parser.current + 1 < parser.records.size())
        return parser.records[++parser.current].event;
    return parser.nextBatch();
}

Name XmlStream::name() const
{
    return parser_->records[parser_->current].name;
}

QString XmlStream::elementName() const
{
    const Parser::Record& record = parser_->records[parser_->current];
    return record.name == Name::other ? parser_->text(record.text) : QString(spelling(record.name));
}

QString XmlStream::id() const
{
    const Parser::Span& id = parser_->records[parser_->current].id;
    return id.size < 0 ? QString() : parser_->text(id);
}

qint64 XmlStream::line() const
{
    return parser_->records[parser_->current].line;
}

void XmlStream::appendText(QString& text) const
{
    const Parser::Span& span = parser_->records[parser_->current].text;
    if (text.isEmpty())
        text = parser_->text(span);
    else
        text += parser_->text(span);
}

void XmlStream::appendText(std::string& text) const
{
    const Parser::Span& span = parser_->records[parser_->current].text;
    text.append(parser_->bytes, std::size_t(span.at), std::size_t(span.size));
}

QString XmlStream::entityName() const
{
    return parser_->text(parser_->records[parser_->current].text);
}

}  // namespace fcp
