// One streaming pass over an XML file with Qt's parser or libxml2's reader or
// SAX2 push parser, to compare their cost on the same input:
//   kestrane-bench-parsers read|qt|libxml2|sax2 FILE
// Each pass takes every event the converter's reader would see (start tags
// with their attributes, text) and prints what it counted, so that the three
// passes can be checked against each other. Each reads with the guards the
// converter's reader keeps: entity declarations and undefined entities are
// refused, nothing is loaded from outside the file, and a failure names the
// line and column. "read" only reads the file in the same pieces: the floor of
// a streaming pass.

#include <QFile>
#include <QXmlStreamReader>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

constexpr int piece = 64 * 1024;

struct Counts {
    long long bytes = 0;
    long long elements = 0;
    long long attributes = 0;
    long long nameCharacters = 0;
    long long textCharacters = 0;
};

[[noreturn]] void failAt(const char* path, unsigned long line, unsigned long column, const std::string& what)
{
    std::fprintf(stderr, "%s, line %lu, column %lu: %s\n", path, line, column, what.c_str());
    std::exit(1);
}

[[noreturn]] void failOpening(const char* path)
{
    std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
    std::exit(1);
}

int openInput(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failOpening(path);
    return fd;
}

int readPiece(int fd, char* into, const char* path)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, piece);
        if (n >= 0)
            return int(n);
        if (errno != EINTR)
            failOpening(path);
    }
}

// Characters, not bytes, so that the UTF-8 and UTF-16 parsers count alike.
long long utf8Characters(const char* text, std::size_t bytes)
{
    long long characters = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return characters;
}

long long utf8Characters(const xmlChar* text)
{
    const char* bytes = reinterpret_cast<const char*>(text);
    return bytes ? utf8Characters(bytes, std::strlen(bytes)) : 0;
}

long long utf16Characters(const QStringRef& text)
{
    long long characters = 0;
    for (const QChar c : text)
        characters += !c.isLowSurrogate();
    return characters;
}

Counts readOnly(const char* path)
{
    Counts counts;
    const int fd = openInput(path);
    const std::unique_ptr<char[]> buffer(new char[piece]);
    for (int n; (n = readPiece(fd, buffer.get(), path)) > 0;)
        counts.bytes += n;
    ::close(fd);
    return counts;
}

// --- Qt: QXmlStreamReader never loads anything from outside the document.

Counts qtPass(const char* path)
{
    Counts counts;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        failOpening(path);
    QXmlStreamReader xml(&file);
    const auto fail = [&](const std::string& what) { failAt(path, xml.lineNumber(), xml.columnNumber() + 1, what); };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++counts.elements;
            counts.nameCharacters += xml.name().size();
            counts.attributes += xml.attributes().size();
            break;
        case QXmlStreamReader::Characters:
            counts.textCharacters += utf16Characters(xml.text());
            break;
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty())
                fail("the document declares entities, which are not read");
            break;
        case QXmlStreamReader::EntityReference:
            fail("the entity \"" + xml.name().toString().toStdString() + "\" is not defined");
        default:
            break;
        }
    }
    if (xml.hasError())
        fail(xml.errorString().toStdString());
    counts.bytes = file.size();
    return counts;
}

// --- libxml2's xmlTextReader: no option that loads or substitutes anything
// (XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR, XML_PARSE_DTDVALID,
// XML_PARSE_XINCLUDE) is given, and the loader of external entities refuses.

struct LibxmlError {
    bool seen = false;
    unsigned long line = 0;
    unsigned long column = 0;
    std::string message;
};

void XMLCALL keepFirstError(void* data, xmlErrorPtr error)
{
    auto& first = *static_cast<LibxmlError*>(data);
    if (first.seen || error->level < XML_ERR_ERROR)
        return;
    first = {true, static_cast<unsigned long>(error->line), static_cast<unsigned long>(error->int2),
             error->message ? error->message : "error"};
    while (!first.message.empty() && first.message.back() == '\n')
        first.message.pop_back();
}

xmlParserInputPtr refuseLoading(const char* url, const char*, xmlParserCtxtPtr)
{
    std::fprintf(stderr, "refused to load %s\n", url ? url : "an external entity");
    return nullptr;
}

bool declaresEntities(xmlTextReaderPtr reader)
{
    const auto* dtd = reinterpret_cast<const xmlDtd*>(xmlTextReaderCurrentNode(reader));
    return dtd && (dtd->entities || dtd->pentities);
}

Counts libxmlPass(const char* path)
{
    Counts counts;
    xmlSetExternalEntityLoader(refuseLoading);
    const int fd = openInput(path);
    const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForFd(fd, path, nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES), xmlFreeTextReader);
    if (!reader)
        throw std::bad_alloc();
    LibxmlError error;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keepFirstError, &error);
    // The reader gives no column of a node, and its lines stop at 65535 (or past it
    // with XML_PARSE_BIG_LINES, not always right): the parser's own position,
    // somewhat ahead of the node, stands in.
    const auto fail = [&](const std::string& what) {
        failAt(path, static_cast<unsigned long>(xmlTextReaderGetParserLineNumber(reader.get())),
               static_cast<unsigned long>(xmlTextReaderGetParserColumnNumber(reader.get())), what);
    };
    int status;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        switch (xmlTextReaderNodeType(reader.get())) {
        case XML_READER_TYPE_ELEMENT:
            ++counts.elements;
            counts.nameCharacters += utf8Characters(xmlTextReaderConstLocalName(reader.get()));
            for (const xmlAttr* a = xmlTextReaderCurrentNode(reader.get())->properties; a; a = a->next)
                ++counts.attributes;
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            counts.textCharacters += utf8Characters(xmlTextReaderConstValue(reader.get()));
            break;
        case XML_READER_TYPE_DOCUMENT_TYPE:
            if (declaresEntities(reader.get()))
                fail("the document declares entities, which are not read");
            break;
        case XML_READER_TYPE_ENTITY_REFERENCE:
            fail(std::string("the entity \"") + reinterpret_cast<const char*>(xmlTextReaderConstName(reader.get())) +
                 "\" is not defined");
        default:
            break;
        }
    }
    if (status != 0 || error.seen)
        failAt(path, error.line, error.column, error.seen ? error.message : "the document cannot be read");
    counts.bytes = xmlTextReaderByteConsumed(reader.get());
    ::close(fd);
    return counts;
}

// --- libxml2's SAX2 push parser, fed the same 64 KiB pieces: no option that
// loads or substitutes anything (no XML_PARSE_NOENT, XML_PARSE_DTDLOAD...),
// no network, no handler that resolves or reads an entity; a declared entity
// or a reference to an undeclared one stops the parser. Its own limits stay
// on (no XML_PARSE_HUGE): 256 levels of elements, 10 MB a text or name.

struct SaxPass {
    xmlParserCtxtPtr context = nullptr;
    Counts counts;
    LibxmlError error;
    std::string refusal;
};

void refuse(SaxPass& pass, const std::string& why)
{
    if (pass.refusal.empty()) {
        pass.refusal = why;
        pass.error = {true, static_cast<unsigned long>(xmlSAX2GetLineNumber(pass.context)),
                      static_cast<unsigned long>(xmlSAX2GetColumnNumber(pass.context)), why};
    }
    xmlStopParser(pass.context);
}

SaxPass& saxPass(void* data)
{
    return *static_cast<SaxPass*>(data);
}

void saxStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
              int attributes, int defaulted, const xmlChar**)
{
    Counts& counts = saxPass(context).counts;
    ++counts.elements;
    counts.nameCharacters += utf8Characters(localName);
    counts.attributes += attributes - defaulted;
}

void saxText(void* context, const xmlChar* text, int length)
{
    saxPass(context).counts.textCharacters += utf8Characters(reinterpret_cast<const char*>(text), std::size_t(length));
}

void saxEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    refuse(saxPass(context), "the document declares entities, which are not read");
}

void saxReference(void* context, const xmlChar* name)
{
    refuse(saxPass(context), std::string("the entity \"") + reinterpret_cast<const char*>(name) + "\" is not defined");
}

void saxError(void* data, xmlErrorPtr error)
{
    keepFirstError(&saxPass(data).error, error);
}

Counts saxPushPass(const char* path)
{
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = saxStart;
    handler.characters = saxText;
    handler.ignorableWhitespace = saxText;
    handler.cdataBlock = saxText;
    handler.entityDecl = saxEntityDeclaration;
    handler.reference = saxReference;
    handler.serror = saxError;

    SaxPass pass;
    pass.context = xmlCreatePushParserCtxt(&handler, &pass, nullptr, 0, path);
    if (!pass.context)
        throw std::bad_alloc();
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> owner(pass.context, xmlFreeParserCtxt);
    xmlCtxtUseOptions(pass.context, XML_PARSE_NONET);
    const int fd = openInput(path);
    const std::unique_ptr<char[]> buffer(new char[piece]);
    for (bool last = false; !last && !pass.error.seen;) {
        const int n = readPiece(fd, buffer.get(), path);
        last = n == 0;
        pass.counts.bytes += n;
        xmlParseChunk(pass.context, buffer.get(), n, last);
    }
    ::close(fd);
    if (pass.error.seen || !pass.context->wellFormed)
        failAt(path, pass.error.line, pass.error.column, pass.error.seen ? pass.error.message : "the document cannot be read");
    return pass.counts;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string parser = argc == 3 ? argv[1] : "";
    Counts counts;
    if (parser == "read")
        counts = readOnly(argv[2]);
    else if (parser == "qt")
        counts = qtPass(argv[2]);
    else if (parser == "libxml2")
        counts = libxmlPass(argv[2]);
    else if (parser == "sax2")
        counts = saxPushPass(argv[2]);
    else {
        std::fprintf(stderr, "usage: %s read|qt|libxml2|sax2 FILE\n", argv[0]);
        return 2;
    }
    std::printf("%lld bytes, %lld elements, %lld attributes, %lld characters of names, %lld characters of text\n",
                counts.bytes, counts.elements, counts.attributes, counts.nameCharacters, counts.textCharacters);
    return 0;
}
