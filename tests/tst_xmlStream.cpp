// xml::Stream's choice of what it records of each element, which it asks of
// the reader once a name and namespace and remembers.
#include "core/files.h"
#include "xml/stream.h"

#include <QtTest>

#include <string>

namespace {

using Event = xml::Stream::Event;

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// <x> of the namespace urn:a is taken whole as kind 1; <x> of urn:b only by
// its start and end, without attributes, as kind 2; anything else whole.
xml::Stream::Choice byNamespace(std::string_view localName, std::string_view namespaceName)
{
    if (localName == "x" && namespaceName == "urn:a")
        return {true, true, 1, true};
    if (localName == "x" && namespaceName == "urn:b")
        return {false, false, 2, false};
    return {};
}

// <nN> is of kind N + 1.
xml::Stream::Choice byNumber(std::string_view localName, std::string_view)
{
    return {true, true, static_cast<unsigned char>(std::stoi(std::string(localName.substr(1))) + 1), true};
}

// The events as "<name kind attribute=value…>", "text", "</>".
QStringList events(xml::Stream& stream)
{
    QStringList events;
    for (Event event = stream.next(); event != Event::endOfDocument; event = stream.next()) {
        if (event == Event::text) {
            events << utf8(stream.text());
        } else if (event == Event::endElement) {
            events << QStringLiteral("</>");
        } else {
            QString start = QStringLiteral("<%1 %2").arg(utf8(stream.localName())).arg(stream.kind());
            for (int i = 0; i < stream.attributeCount(); ++i)
                start += QStringLiteral(" %1=%2").arg(utf8(stream.attributeAt(i).localName), utf8(stream.attributeAt(i).value));
            events << start + QLatin1Char('>');
        }
    }
    return events;
}

}  // namespace

class XmlStreamTest : public QObject {
    Q_OBJECT

private slots:
    void choosesByNameAndNamespace();
    void remembersEachNamesChoiceApart();
};

void XmlStreamTest::choosesByNameAndNamespace()
{
    const QByteArray document = "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:x id=\"1\">one</a:x><b:x id=\"2\">two<y/></b:x>"
                                "<a:x id=\"3\">three<y/></a:x><b:x id=\"4\">four</b:x><x xmlns=\"urn:b\" id=\"5\"/></r>";
    xml::Stream stream(core::bytesSource(document), QStringLiteral("doc.xml"), byNamespace);
    const QStringList expected{"<r 0>", "<x 1 id=1>", "one", "</>", "<x 2>", "</>", "<x 1 id=3>", "three", "<y 0>", "</>",
                               "</>", "<x 2>", "</>", "<x 2>", "</>", "</>"};
    QCOMPARE(events(stream), expected);
}

// More names than the stream remembers at once, each met again after the
// others: every element keeps its own name's kind.
void XmlStreamTest::remembersEachNamesChoiceApart()
{
    constexpr int names = 200;
    QByteArray document = "<n0>";
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i < names; ++i) {
            const QByteArray name = "n" + QByteArray::number(round == 0 ? i : names - i);
            document += "<" + name + "/>";
        }
    document += "</n0>";
    xml::Stream stream(core::bytesSource(document), QStringLiteral("doc.xml"), byNumber);
    int elements = 0;
    for (Event event = stream.next(); event != Event::endOfDocument; event = stream.next()) {
        if (event != Event::startElement)
            continue;
        ++elements;
        QCOMPARE(int(stream.kind()), std::stoi(std::string(stream.localName().substr(1))) + 1);
    }
    QCOMPARE(elements, 1 + 2 * (names - 1));
}

QTEST_GUILESS_MAIN(XmlStreamTest)
#include "tst_xmlStream.moc"
