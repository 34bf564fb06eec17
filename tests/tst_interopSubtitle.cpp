#include "core/files.h"
#include "xml/printer.h"
#include "support.h"
#include "subtitle/xmlWrite.h"

#include <functional>

Q_DECLARE_METATYPE(core::Line)

using xml::Element;
using subtitle::Style;

namespace {

Style defaultStyle()
{
    Style style;
    style.color = QStringLiteral("FFFFFFFF");
    style.size = QStringLiteral("40");
    style.position = QStringLiteral("9.0");
    style.upperPosition = QStringLiteral("14.5");
    return style;
}

core::SubtitleTable twoCues()
{
    using core::plainLine;
    return {{250, 625, {plainLine(QStringLiteral("Tom & \"Jerry\"")), plainLine(QStringLiteral("<run>, it's late"))}},
            {750, 1249, {plainLine(QStringLiteral("Café"))}}};
}

// What `print` prints with a printer of a document of a root element.
QByteArray printed(const std::function<void(xml::Printer&)>& print)
{
    const Element root = xml::make(QStringLiteral("Root"));
    xml::Printer printer(root, {});
    print(printer);
    return printer.take();
}

// The Subtitle element of a cue as the document prints it: the Text lines as given.
QByteArray subtitleElement(const QByteArray& spot, const QByteArray& in, const QByteArray& out, const QByteArrayList& texts)
{
    QByteArray element = "    <Subtitle SpotNumber=\"" + spot + "\" TimeIn=\"" + in + "\" TimeOut=\"" + out +
                         "\" FadeUpTime=\"0\" FadeDownTime=\"0\">\n";
    for (const QByteArray& text : texts)
        element += "      <Font Weight=\"bold\">\n        " + text + "\n      </Font>\n";
    return element + "    </Subtitle>\n";
}

// A cue of these lines with a look of its own.
core::Cue lookedCue(qint64 in, const core::CueLines& lines, const core::CueLook& look,
                    core::VAlign vAlign = core::VAlign::bottom)
{
    core::Cue cue{in, in + 100, lines};
    cue.vAlign = vAlign;
    cue.look = std::make_shared<const core::CueLook>(look);
    return cue;
}

// The Subtitle elements of a document, in order.
QByteArrayList subtitleElements(const QByteArray& document)
{
    QByteArrayList elements;
    for (int from = document.indexOf("    <Subtitle "); from >= 0; from = document.indexOf("    <Subtitle ", from)) {
        const int to = document.indexOf("</Subtitle>\n", from) + int(qstrlen("</Subtitle>\n"));
        elements.append(document.mid(from, to - from));
        from = to;
    }
    return elements;
}

}  // namespace

class InteropSubtitleTest : public QObject {
    Q_OBJECT
private slots:
    void upperPosition_data();
    void upperPosition();
    void notANumber_data();
    void notANumber();
    void prettifyRules();
    void namespaceDeclarations();
    void refusesUnwritableCharacters_data();
    void refusesUnwritableCharacters();
    void writesSubtitleFolder();
    void documentWithoutFontOrCues();
    void patternPrintsAsElement_data();
    void patternPrintsAsElement();
    void cuesOfOneLayoutPrintAlike();
    void lookedCuesPrintAsAlone();
    void cuesOfManyLooks();
    void failedDocumentLeavesNoFolder_data();
    void failedDocumentLeavesNoFolder();
    void keepsTheDocumentWhenAsked();
};

void InteropSubtitleTest::upperPosition_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separation");
    QTest::addColumn<QString>("upper");
    QTest::newRow("defaults") << "9.0" << "5.5" << "14.5";
    QTest::newRow("whole sum keeps .0") << "10" << "5" << "15.0";
    QTest::newRow("double sum") << "0.1" << "0.2" << "0.30000000000000004";
    QTest::newRow("small, no exponent") << "0.00001" << "0" << "0.00001";
    QTest::newRow("large, no exponent") << "1e16" << "0" << "10000000000000000.0";
    QTest::newRow("negative") << "-20" << "5.5" << "-14.5";
    QTest::newRow("surrounding spaces") << " 9 " << "5.5" << "14.5";
}

void InteropSubtitleTest::upperPosition()
{
    QFETCH(QString, position);
    QFETCH(QString, separation);
    QFETCH(QString, upper);
    QCOMPARE(subtitle::upperPosition(position, separation), upper);
}

void InteropSubtitleTest::notANumber_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separation");
    QTest::addColumn<QString>("message");
    QTest::newRow("word") << "low" << "5.5" << "position \"low\" is not a number";
    QTest::newRow("comma decimal") << "9.0" << "5,5" << "separation \"5,5\" is not a number";
    QTest::newRow("infinity") << "inf" << "5.5" << "position \"inf\" is not a number";
    QTest::newRow("overflow") << "1e999" << "5.5" << "position \"1e999\" is not a number";
    QTest::newRow("sum overflows") << "1.7e308" << "1.7e308"
                                   << "position \"1.7e308\" and separation \"1.7e308\" add up to more than a number can hold";
}

void InteropSubtitleTest::notANumber()
{
    QFETCH(QString, position);
    QFETCH(QString, separation);
    QFETCH(QString, message);
    try {
        subtitle::upperPosition(position, separation);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void InteropSubtitleTest::prettifyRules()
{
    Element root = xml::make(QStringLiteral("Root"));
    root.attributes = {{{}, QStringLiteral("b"), QStringLiteral("1 & \"2\" <3> '4'")}, {{}, QStringLiteral("a"), QStringLiteral("x")}};
    root.children.push_back(xml::make(QStringLiteral("Empty")));
    Element inner = xml::make(QStringLiteral("Inner"));
    inner.children.push_back(xml::make(QStringLiteral("Leaf"), QStringLiteral("two\nlines & 'more'")));
    root.children.push_back(inner);
    QCOMPARE(xml::prettify(root),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<Root b=\"1 &amp; &quot;2&quot; &lt;3&gt; '4'\" a=\"x\">\n"
                        "  <Empty/>\n"
                        "  <Inner>\n"
                        "    <Leaf>two\nlines &amp; 'more'</Leaf>\n"
                        "  </Inner>\n"
                        "</Root>\n"));
}

void InteropSubtitleTest::namespaceDeclarations()
{
    const QString cpl = QStringLiteral("http://example.com/CPL#");
    const QString cc = QStringLiteral("http://example.com/CC#");
    const QString dsig = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
    const QString xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
    Element root{cpl, QStringLiteral("CompositionPlaylist"), {{xsi, QStringLiteral("schemaLocation"), QStringLiteral("x")}}, {}, {}};
    root.children.push_back({cpl, QStringLiteral("Id"), {}, QStringLiteral("urn:uuid:1"), {}});
    root.children.push_back({cc, QStringLiteral("MainClosedCaption"), {}, {}, {xml::make(QStringLiteral("Id"), QStringLiteral("2"))}});
    root.children.push_back({dsig, QStringLiteral("Signer"), {{xml::xmlNamespace, QStringLiteral("lang"), QStringLiteral("en")}}, QStringLiteral("s"), {}});
    const xml::Namespaces namespaces{cpl, {{cc, QStringLiteral("cc-cpl")}, {xsi, QStringLiteral("xsi")}}};
    // Prefixes sort "", cc-cpl, ns3, xsi; the generated one counts the three namespaces met before it.
    QCOMPARE(xml::prettify(root, namespaces),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<CompositionPlaylist xmlns=\"http://example.com/CPL#\" xmlns:cc-cpl=\"http://example.com/CC#\" "
                        "xmlns:ns3=\"http://www.w3.org/2000/09/xmldsig#\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"x\">\n"
                        "  <Id>urn:uuid:1</Id>\n"
                        "  <cc-cpl:MainClosedCaption>\n"
                        "    <Id>2</Id>\n"
                        "  </cc-cpl:MainClosedCaption>\n"
                        "  <ns3:Signer xml:lang=\"en\">s</ns3:Signer>\n"
                        "</CompositionPlaylist>\n"));
}

void InteropSubtitleTest::refusesUnwritableCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("escape") << QStringLiteral("a\x1b[0m");
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800);
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00));
}

void InteropSubtitleTest::refusesUnwritableCharacters()
{
    QFETCH(QString, text);
    QVERIFY(!support::errorOf([&] { xml::prettify(xml::make(QStringLiteral("T"), text)); }).isEmpty());
}

void InteropSubtitleTest::writesSubtitleFolder()
{
    QTemporaryDir dir;
    const QByteArray font("\x00\x01font bytes\xFF", 13);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));

    Style style = defaultStyle();
    style.title = QStringLiteral("Le Film");
    style.language = QStringLiteral("fr");
    style.font = QStringLiteral("Title Sans.ttf");
    const subtitle::Subtitle subtitle = subtitle::writeFolder(dir.filePath(QStringLiteral("out")), style, twoCues(), font);
    const QString id = subtitle.id;
    QVERIFY(subtitle.document.isEmpty());

    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")).match(id).hasMatch());
    const QString folder = dir.filePath(QStringLiteral("out/") + id);
    QCOMPARE(support::entries(folder), (QStringList{QStringLiteral("Title Sans.ttf"), QStringLiteral("subtitle.xml")}));
    QCOMPARE(core::readFile(folder + QStringLiteral("/Title Sans.ttf")), font);
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DCSubtitle Version=\"1.0\">\n"
        "  <SubtitleID>" + id.toUtf8() + "</SubtitleID>\n"
        "  <MovieTitle>Le Film</MovieTitle>\n"
        "  <ReelNumber>1</ReelNumber>\n"
        "  <Language>fr</Language>\n"
        "  <LoadFont Id=\"theFontId\" URI=\"Title Sans.ttf\"/>\n"
        "  <Font Id=\"theFontId\" Color=\"FFFFFFFF\" Effect=\"border\" EffectColor=\"FF000000\" Italic=\"no\" Size=\"40\" "
        "Script=\"normal\" Underlined=\"no\" Weight=\"normal\">\n"
        "    <Subtitle SpotNumber=\"1\" TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:125\" FadeUpTime=\"0\" FadeDownTime=\"0\">\n"
        "      <Font Weight=\"bold\">\n"
        "        <Text VAlign=\"bottom\" VPosition=\"14.5\">Tom &amp; &quot;Jerry&quot;</Text>\n"
        "      </Font>\n"
        "      <Font Weight=\"bold\">\n"
        "        <Text VAlign=\"bottom\" VPosition=\"9.0\">&lt;run&gt;, it's late</Text>\n"
        "      </Font>\n"
        "    </Subtitle>\n"
        "    <Subtitle SpotNumber=\"2\" TimeIn=\"00:00:03:000\" TimeOut=\"00:00:04:249\" FadeUpTime=\"0\" FadeDownTime=\"0\">\n"
        "      <Font Weight=\"bold\">\n"
        "        <Text VAlign=\"bottom\" VPosition=\"9.0\">Café</Text>\n"
        "      </Font>\n"
        "    </Subtitle>\n"
        "  </Font>\n"
        "</DCSubtitle>\n";
    QCOMPARE(core::readFile(folder + QStringLiteral("/subtitle.xml")), expected);
}

void InteropSubtitleTest::documentWithoutFontOrCues()
{
    Style style = defaultStyle();
    style.position = QStringLiteral("9");
    QCOMPARE(subtitle::subtitleText(style, {}, QStringLiteral("id")),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<DCSubtitle Version=\"1.0\">\n"
                        "  <SubtitleID>id</SubtitleID>\n"
                        "  <MovieTitle/>\n"
                        "  <ReelNumber>1</ReelNumber>\n"
                        "  <Language/>\n"
                        "  <Font Color=\"FFFFFFFF\" Effect=\"border\" EffectColor=\"FF000000\" Italic=\"no\" Size=\"40\" "
                        "Script=\"normal\" Underlined=\"no\" Weight=\"normal\"/>\n"
                        "</DCSubtitle>\n"));
}

// A pattern printed with values prints what the element with those values prints.
void InteropSubtitleTest::patternPrintsAsElement_data()
{
    QTest::addColumn<QStringList>("values");  // for the attribute, the text and the styled text
    QTest::newRow("plain") << QStringList{"1", "text", "more"};
    QTest::newRow("escaped") << QStringList{"<\"&>", "Tom & \"Jerry\"", "<i>"};
    QTest::newRow("beyond ASCII") << QStringList{"é", QString::fromUtf8("\xF0\x9F\x98\x80 ok"), "\u00A0"};
    QTest::newRow("empty") << QStringList{"", "x", "y"};
}

void InteropSubtitleTest::patternPrintsAsElement()
{
    QFETCH(QStringList, values);
    Element e = xml::make(QStringLiteral("E"));
    e.attributes = {{{}, QStringLiteral("a"), QStringLiteral("first")}, {{}, QStringLiteral("b"), QStringLiteral("fixed")}};
    e.children.push_back(xml::make(QStringLiteral("Plain"), QStringLiteral("first")));
    Element mixed = xml::make(QStringLiteral("Mixed"));
    mixed.children.push_back(xml::make(QString(), QStringLiteral("a ")));
    mixed.children.push_back(xml::make(QStringLiteral("Font"), QStringLiteral("first")));
    e.children.push_back(mixed);
    const QVector<const QString*> open = {&e.attributes[0].value, &e.children[0].text, &e.children[1].children[1].text};

    xml::Pattern pattern;
    QCOMPARE(printed([&](xml::Printer& printer) { pattern = printer.pattern(e, 1, open); }),
             printed([](xml::Printer&) {}));  // making a pattern prints nothing
    e.attributes[0].value = values[0];
    e.children[0].text = values[1];
    e.children[1].children[1].text = values[2];
    QCOMPARE(printed([&](xml::Printer& printer) { printer.print(pattern, [&](int i) { printer.text(*open[i]); }); }),
             printed([&](xml::Printer& printer) { printer.element(e, 1); }));
}

// Cues of one layout print from one pattern, each with its own values.
void InteropSubtitleTest::cuesOfOneLayoutPrintAlike()
{
    core::Span italic;
    italic.italic = true;
    const auto cue = [&](qint64 in, const QString& first, const QString& second) {
        italic.text = first;
        core::Cue cue{in, in + 250, {{italic}, core::plainLine(second)}};
        cue.hAlign = core::HAlign::left;
        cue.vAlign = core::VAlign::top;
        return cue;
    };
    const QByteArray document = subtitle::subtitleText(
        defaultStyle(), {cue(250, QStringLiteral("One"), QStringLiteral("two")),
                         cue(500, QStringLiteral("Three & <four>"), QString::fromUtf8("cinq \"é\""))},
        QStringLiteral("id"));
    const auto text = [](const QByteArray& position, const QByteArray& content) {
        return "<Text HAlign=\"left\" VAlign=\"top\" VPosition=\"" + position + "\">" + content + "</Text>";
    };
    QVERIFY2(document.contains(subtitleElement("1", "00:00:01:000", "00:00:02:000",
                                               {text("9.0", "<Font Italic=\"yes\">One</Font>"), text("14.5", "two")}) +
                               subtitleElement("2", "00:00:02:000", "00:00:03:000",
                                               {text("9.0", "<Font Italic=\"yes\">Three &amp; &lt;four&gt;</Font>"),
                                                text("14.5", "cinq &quot;\xC3\xA9&quot;")})),
             document.constData());
}

// Cues with looks of their own, alike but for one value, or alike in value
// but not shared, each print as they print alone in a document, in rounds
// that meet each look and layout again: the printed forms kept for looks are
// told apart by every value of the look and of the cue's layout.
void InteropSubtitleTest::lookedCuesPrintAsAlone()
{
    using core::plainLine;
    core::LineLook line;
    line.vAlign = QStringLiteral("bottom");
    line.vPosition = QStringLiteral("10");
    line.size = QStringLiteral("42");
    const core::CueLook base{{line}, 5, 5};
    core::CueLook fadedLonger = base;
    fadedLonger.fadeDown = 7;
    core::CueLook higher = base;
    higher.lines[0].vPosition = QStringLiteral("20");
    core::CueLook placedOnly = base;  // no Font attribute: the Text stands alone
    placedOnly.lines[0].size.clear();
    core::CueLook unplaced = base;  // placed where the job's style places the cue
    unplaced.lines[0].vAlign.clear();
    unplaced.lines[0].vPosition.clear();
    core::CueLook across = base;
    across.lines[0].hAlign = QStringLiteral("left");
    across.lines[0].hPosition = QStringLiteral("5");
    across.lines[0].direction = QStringLiteral("rtl");
    core::CueLook twoLines = base;
    twoLines.lines.append(line);
    twoLines.lines[1].color = QStringLiteral("FFFFFF00");
    // Each round's cues have times and texts of their own.
    const auto round = [&](int n) {
        const auto line = [n](const char* text) { return plainLine(text + QString::number(n)); };
        core::Span italic;
        italic.italic = true;
        italic.text = QStringLiteral("slanted & <odd> ") + QString::number(n);
        core::Span red;
        red.color = QStringLiteral("FFFF0000");
        red.text = QStringLiteral("red ") + QString::number(n);
        const qint64 at = n * 5000;
        return core::SubtitleTable{
            lookedCue(at + 100, {line("one")}, base),
            lookedCue(at + 300, {line("two")}, fadedLonger),
            lookedCue(at + 500, {line("three")}, higher),
            lookedCue(at + 700, {line("four")}, base),
            lookedCue(at + 900, {{italic}}, base),
            lookedCue(at + 1100, {line("five"), line("six")}, base),
            lookedCue(at + 1200, {line("five"), {italic}}, base),
            lookedCue(at + 1300, {line("seven"), line("\xC3\xA9")}, twoLines),
            lookedCue(at + 1500, {line("eight")}, placedOnly),
            lookedCue(at + 1700, {line("nine")}, unplaced),
            lookedCue(at + 1900, {line("ten")}, unplaced, core::VAlign::top),
            lookedCue(at + 2100, {line("eleven")}, across),
            lookedCue(at + 2300, {{red}}, base),
            lookedCue(at + 2500, {line("a"), line("b"), line("c")}, twoLines),
            lookedCue(at + 2700, {line("twelve")}, base),
            {at + 2900, at + 3000, {line("in the job's style")}}};
    };
    const core::SubtitleTable cues = round(0) + round(1) + round(2);
    const Style style = defaultStyle();
    const QByteArrayList printed = subtitleElements(subtitle::subtitleText(style, cues, QStringLiteral("id")));
    QCOMPARE(printed.size(), cues.size());
    for (int i = 0; i < cues.size(); ++i) {
        QByteArray alone = subtitleElements(subtitle::subtitleText(style, {cues[i]}, QStringLiteral("id"))).value(0);
        alone.replace("SpotNumber=\"1\"", "SpotNumber=\"" + QByteArray::number(i + 1) + '"');
        QCOMPARE(printed[i], alone);
    }
}

// A document of more looks than patterns pay for still prints each cue in
// its own look, those before the count was reached, those after it, and a
// look met again after it.
void InteropSubtitleTest::cuesOfManyLooks()
{
    constexpr int looks = 1500;
    core::SubtitleTable cues;
    for (int i = 0; i <= 2 * looks; ++i) {
        core::LineLook line;
        line.vPosition = QString::number(i / 2 % looks);
        core::Cue cue = lookedCue(i * 100, {core::plainLine(QString::number(i))}, {{line}, 0, 0});
        if (i % 2 == 1)
            cue.look = cues.last().look;  // each look is met twice in a row
        cues.append(cue);
    }
    const QByteArrayList printed = subtitleElements(subtitle::subtitleText(defaultStyle(), cues, QStringLiteral("id")));
    QCOMPARE(printed.size(), cues.size());
    for (int i = 0; i <= 2 * looks; ++i) {
        const QByteArray text = "<Text VAlign=\"bottom\" VPosition=\"" + QByteArray::number(i / 2 % looks) + "\">" +
                                QByteArray::number(i) + "</Text>";
        QVERIFY2(printed[i].contains(text), printed[i].constData());
    }
}

// A document that cannot be printed whole leaves no subtitle folder, even
// where the font copy was written, and the failure names the text.
void InteropSubtitleTest::failedDocumentLeavesNoFolder_data()
{
    QTest::addColumn<core::Line>("line");
    QTest::addColumn<QString>("error");
    core::Span span;
    span.text = QStringLiteral("a\x01" "b");
    const QString control = QStringLiteral("the text \"a\\u0001b\" holds the character U+0001, which an XML document cannot carry");
    QTest::newRow("plain") << core::Line{span} << control;
    span.underlined = true;
    QTest::newRow("styled") << core::Line{span} << control;
    span.color = QStringLiteral("FF00FF00");
    QTest::newRow("in a colour") << core::Line{span} << control;
    span = core::Span();
    span.text = QStringLiteral("a") + QChar(0xDC00);
    QTest::newRow("lone UTF-16 half") << core::Line{span} << QStringLiteral("the text \"a?\" holds the character "
                                                                                "U+DC00, which an XML document cannot carry");
}

void InteropSubtitleTest::failedDocumentLeavesNoFolder()
{
    QFETCH(core::Line, line);
    QFETCH(QString, error);
    QTemporaryDir dir;
    Style style = defaultStyle();
    style.font = QStringLiteral("font.ttf");
    core::SubtitleTable cues = twoCues();
    cues.append({1500, 1750, {line}});
    QCOMPARE(support::errorOf([&] { subtitle::writeFolder(dir.path(), style, cues, "font bytes"); }), error);
    QCOMPARE(support::entries(dir.path()), QStringList());
}

void InteropSubtitleTest::keepsTheDocumentWhenAsked()
{
    QTemporaryDir dir;
    const subtitle::Subtitle subtitle = subtitle::writeFolder(dir.path(), defaultStyle(), twoCues(), {}, {}, true);
    const QByteArray written = core::readFile(dir.filePath(subtitle.id + QStringLiteral("/subtitle.xml")));
    QCOMPARE(subtitle.document, written);
    QCOMPARE(written, subtitle::subtitleText(defaultStyle(), twoCues(), subtitle.id));
}

QTEST_GUILESS_MAIN(InteropSubtitleTest)
#include "tst_interopSubtitle.moc"
