#include "xml/stream.h"

#include "core/report.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace xml {

namespace {

// libxml2 hands over the events of a whole piece in one go; they wait in a
// batch until the reader takes them. No name, value or text in the batch is
// longer than the input it comes from (no entity is substituted), so a batch
// stays within a small multiple of the piece's size.
constexpr int pieceSize = 64 * 1024;

// libxml2 2.12 made the error its handlers receive const.
#if LIBXML_VERSION >= 21200
using ErrorPointer = const xmlError*;
#else
using ErrorPointer = xmlErrorPtr;
#endif

// libxml2 sets up its tables once, before any thread parses.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
}

// Where libxml2 prints what it reports outside a parser's own handler (the
// errors of its encoding converters, which the parser reports again): nowhere.
void printNothing(void*, const char*, ...) {}

std::string_view view(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view("", 0);
}

// libxml2's messages end in a line break and may hold more.
QString oneLineMessage(const char* message)
{
    QString text = QString::fromUtf8(message ? message : "the document cannot be read").simplified();
    return text.isEmpty() ? QStringLiteral("the document cannot be read") : text;
}

}  // namespace

struct Stream::Parser {
    // A stretch of `bytes`.
    struct Span {
        std::size_t at = 0;
        std::size_t size = 0;
    };

    // Names are not copied: libxml2 keeps every element and attribute name
    // and namespace name once, in its dictionary, for as long as the parser
    // lives (its tree builder keeps them in its nodes the same way).
    struct Record {
        Event event;
        unsigned char kind;
        int firstAttribute;
        int attributes;
        qint64 line;
        const xmlChar* name;  // of a start element
        const xmlChar* ns;
        Span text;
    };

    struct AttributeRecord {
        const xmlChar* name;
        const xmlChar* ns;
        Span value;
    };

    // The chooser's answers by the dictionary's name and namespace name, so
    // that the chooser runs about once a name rather than once an element.
    struct Remembered {
        const xmlChar* name = nullptr;
        const xmlChar* ns = nullptr;
        Choice choice;
    };
    static constexpr std::size_t rememberedCount = 64;  // the slot is a key's top 6 bits

    enum class State { reading, finished, failed };

    Parser(Source source, const QString& fileName, Chooser choose, int maximumDepth)
        : source(std::move(source)), fileName(fileName), choose(choose), depthLimit(maximumDepth),
          textTaken(std::size_t(maximumDepth) + 1, true)
    {
        initialiseOnce();
        xmlSetGenericErrorFunc(nullptr, printNothing);  // for this thread
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = startElement;
        handler.endElementNs = endElement;
        handler.characters = characters;
        handler.cdataBlock = characters;
        handler.ignorableWhitespace = characters;
        handler.entityDecl = entityDeclaration;
        handler.unparsedEntityDecl = unparsedEntityDeclaration;
        handler.reference = reference;
        handler.serror = error;
        // No handler resolves or loads an entity or an external subset.
        context = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
        if (!context)
            throw std::bad_alloc();
        // Nothing that loads or substitutes (XML_PARSE_NOENT, XML_PARSE_DTDLOAD,
        // XML_PARSE_XINCLUDE...), and libxml2's own limits kept (no XML_PARSE_HUGE).
        xmlCtxtUseOptions(context, XML_PARSE_NONET);
        bytes.reserve(2 * pieceSize);
        piece.resize(pieceSize);
    }

    ~Parser()
    {
        // The document libxml2 makes to hold what a DTD declares is not the context's to free.
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }

    static Parser& of(void* data) { return *static_cast<Parser*>(data); }

    Span keep(const char* text, std::size_t size)
    {
        const Span span{bytes.size(), size};
        bytes.append(text, size);
        return span;
    }

    // Built in place: one put together beforehand and copied in, piece by
    // piece, would cost more than the rest of the event.
    Record& addRecord(Event event)
    {
        Record& record = records.emplace_back();
        record.event = event;
        record.line = currentLine();
        return record;
    }

    // libxml2 hands an attribute's "&" (written &amp; or &#38;) over as
    // "&#38;", for a tree builder to read again.
    Span keepAttributeValue(const char* text, std::size_t size)
    {
        static constexpr std::string_view escaped = "&#38;";
        Span span{bytes.size(), 0};
        std::string_view rest(text, size);
        for (std::size_t at; (at = rest.find(escaped)) != std::string_view::npos; rest.remove_prefix(at + escaped.size()))
            bytes.append(rest.data(), at).push_back('&');
        bytes.append(rest.data(), rest.size());
        span.size = bytes.size() - span.at;
        return span;
    }

    Choice choice(const xmlChar* name, const xmlChar* ns)
    {
        if (!choose)
            return Choice();
        // The dictionary packs names closely: their addresses are mixed, and the top bits taken.
        const std::uint64_t key = reinterpret_cast<std::uintptr_t>(name) * 31 + reinterpret_cast<std::uintptr_t>(ns);
        Remembered& remembered = rememberedChoices[(key * 0x9E3779B97F4A7C15u) >> 58];
        if (remembered.name != name || remembered.ns != ns)
            remembered = {name, ns, choose(view(name), view(ns))};
        return remembered.choice;
    }

    qint64 currentLine() const { return xmlSAX2GetLineNumber(context); }

    // The first failure is kept; libxml2 stops at once.
    void refuse(const QString& message)
    {
        if (failure.isEmpty())
            failure = message;
        xmlStopParser(context);
    }

    static void startElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar* ns, int, const xmlChar**,
                             int attributes, int defaulted, const xmlChar** values)
    {
        Parser& parser = of(data);
        if (parser.depth == parser.depthLimit) {
            parser.refuse(QStringLiteral("%1, line %2: elements nest more than %3 deep")
                              .arg(parser.fileName, QString::number(parser.currentLine()), QString::number(parser.depthLimit)));
            return;
        }
        ++parser.depth;
        ++parser.elements;
        if (parser.skipped > 0) {
            ++parser.skipped;
            return;
        }
        const Choice choice = parser.choice(name, ns);
        parser.skipped = choice.content ? 0 : 1;
        parser.textTaken[std::size_t(parser.depth)] = choice.text;
        parser.handTexts(choice.content && choice.text);
        const int taken = choice.attributes ? attributes - defaulted : 0;
        Record& record = parser.addRecord(Event::startElement);
        record.kind = choice.kind;
        record.firstAttribute = int(parser.attributeRecords.size());
        record.attributes = taken;
        record.name = name;
        record.ns = ns;
        // Five pointers an attribute: local name, prefix, namespace, value and its end.
        for (int i = 0; i < taken; ++i) {
            const xmlChar* const* a = values + 5 * i;
            const char* value = reinterpret_cast<const char*>(a[3]);
            parser.attributeRecords.push_back({a[0], a[2], parser.keepAttributeValue(value, std::size_t(a[4] - a[3]))});
        }
    }

    static void endElement(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Parser& parser = of(data);
        --parser.depth;
        if (parser.skipped > 1) {
            --parser.skipped;
            return;
        }
        parser.skipped = 0;
        parser.handTexts(parser.textTaken[std::size_t(parser.depth)]);
        parser.addRecord(Event::endElement);
    }

    // Texts that are not taken are not handed over at all: most of a
    // document's texts, often (the white space between elements).
    void handTexts(bool taken)
    {
        xmlSAXHandler& handler = *context->sax;
        handler.characters = handler.cdataBlock = handler.ignorableWhitespace = taken ? characters : nullptr;
    }

    // libxml2 cuts a text into several calls; they make one event.
    static void characters(void* data, const xmlChar* text, int size)
    {
        Parser& parser = of(data);
        if (parser.skipped > 0 || !parser.textTaken[std::size_t(parser.depth)])
            return;
        if (!parser.records.empty() && parser.records.back().event == Event::text) {
            parser.bytes.append(reinterpret_cast<const char*>(text), std::size_t(size));
            parser.records.back().text.size += std::size_t(size);
            parser.records.back().line = parser.currentLine();
            return;
        }
        const Span kept = parser.keep(reinterpret_cast<const char*>(text), std::size_t(size));
        parser.addRecord(Event::text).text = kept;
    }

    static void entityDeclaration(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        Parser& parser = of(data);
        parser.refuse(QStringLiteral("%1, line %2: the document declares entities, which are not read")
                          .arg(parser.fileName, QString::number(parser.currentLine())));
    }

    static void unparsedEntityDeclaration(void* data, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        entityDeclaration(data, nullptr, 0, nullptr, nullptr, nullptr);
    }

    // A reference to an entity that is not declared, let through by libxml2
    // only where the document has an external DTD, which is not read.
    static void reference(void* data, const xmlChar* name)
    {
        Parser& parser = of(data);
        parser.refuse(QStringLiteral("%1, line %2: the entity \"%3\" is not defined")
                          .arg(parser.fileName, QString::number(parser.currentLine()),
                               QString::fromUtf8(reinterpret_cast<const char*>(name))));
    }

    // Warnings (such as a namespace name that is not an absolute URI) pass.
    static void error(void* data, ErrorPointer error)
    {
        if (!error || error->level < XML_ERR_ERROR)
            return;
        Parser& parser = of(data);
        if ((error->code == XML_ERR_UNDECLARED_ENTITY || error->code == XML_WAR_UNDECLARED_ENTITY) && error->str1) {
            reference(data, reinterpret_cast<const xmlChar*>(error->str1));
            return;
        }
        // libxml2 words a document without an element as "extra content at the end".
        if (parser.elements == 0 && (error->code == XML_ERR_DOCUMENT_END || error->code == XML_ERR_DOCUMENT_EMPTY)) {
            parser.refuse(QStringLiteral("%1: the file holds no XML element").arg(parser.fileName));
            return;
        }
        const QString column = error->int2 > 0 ? QStringLiteral(", column %1").arg(error->int2) : QString();
        parser.refuse(QStringLiteral("%1, line %2%3: %4")
                          .arg(parser.fileName, QString::number(error->line), column, oneLineMessage(error->message)));
    }

    void parseNextPiece()
    {
        const qint64 read = source(piece.data(), pieceSize);
        const bool last = read == 0;
        const int status = xmlParseChunk(context, piece.data(), int(read), last);
        // A converter that meets bytes that are no character of the document's
        // encoding stops the parser without a report.
        if (failure.isEmpty() && (status != 0 || (last && !context->wellFormed)))
            failure = QStringLiteral("%1, after line %2: the document holds bytes that are not a character in its encoding")
                          .arg(fileName, QString::number(currentLine()));
        if (!failure.isEmpty())
            state = State::failed;
        else if (last)
            state = State::finished;
    }

    // Kept apart from next(), which runs for every event.
    Event nextBatch()
    {
        records.clear();
        attributeRecords.clear();
        bytes.clear();
        current = 0;
        while (records.empty()) {
            if (state == State::failed)
                core::fail(failure);
            if (state == State::finished)
                records.emplace_back().event = Event::endOfDocument;
            else
                parseNextPiece();
        }
        return records.front().event;
    }

    std::string_view text(const Span& span) const { return std::string_view(bytes.data() + span.at, span.size); }

    const Record& record() const { return records[current]; }

    xmlParserCtxtPtr context = nullptr;
    const Source source;
    const QString fileName;
    const Chooser choose;
    const int depthLimit;
    State state = State::reading;
    int depth = 0;
    qint64 elements = 0;             // started so far
    int skipped = 0;                 // 1 in an element whose content is not taken, more in the elements it holds
    std::vector<bool> textTaken;     // by depth: whether the texts in the open element there are taken
    std::vector<char> piece;
    Remembered rememberedChoices[rememberedCount];
    std::vector<Record> records;                 // the batch
    std::vector<AttributeRecord> attributeRecords;  // of its start elements
    std::string bytes;                           // the batch's attribute values and texts
    std::size_t current = 0;
    QString failure;
};

Stream::Stream(Source source, const QString& fileName) : Stream(std::move(source), fileName, nullptr) {}

Stream::Stream(Source source, const QString& fileName, Chooser choose, int maximumDepth)
    : parser_(new Parser(std::move(source), fileName, choose, maximumDepth))
{
}

Stream::~Stream() = default;

Stream::Event Stream::next()
{
    Parser& parser = *parser_;
    if (parser.current + 1 < parser.records.size())
        return parser.records[++parser.current].event;
    return parser.nextBatch();
}

qint64 Stream::line() const
{
    return parser_->record().line;
}

std::string_view Stream::localName() const
{
    return view(parser_->record().name);
}

std::string_view Stream::namespaceName() const
{
    return view(parser_->record().ns);
}

unsigned char Stream::kind() const
{
    return parser_->record().kind;
}

std::string_view Stream::attribute(std::string_view localName, std::string_view namespaceName) const
{
    const Parser::Record& record = parser_->record();
    for (int i = 0; i < record.attributes; ++i) {
        const Parser::AttributeRecord& a = parser_->attributeRecords[std::size_t(record.firstAttribute + i)];
        if (view(a.name) == localName && view(a.ns) == namespaceName)
            return parser_->text(a.value);
    }
    return {};
}

int Stream::attributeCount() const
{
    return parser_->record().attributes;
}

Stream::Attribute Stream::attributeAt(int i) const
{
    const Parser::AttributeRecord& a = parser_->attributeRecords[std::size_t(parser_->record().firstAttribute + i)];
    return {view(a.name), view(a.ns), parser_->text(a.value)};
}

std::string_view Stream::text() const
{
    return parser_->text(parser_->record().text);
}

QString Stream::at(qint64 line) const
{
    return QStringLiteral("%1, line %2").arg(parser_->fileName).arg(line);
}

}  // namespace xml
