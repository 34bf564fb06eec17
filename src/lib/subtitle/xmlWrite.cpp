#include "subtitle/xmlWrite.h"

#include "core/files.h"
#include "core/report.h"
#include "core/timeText.h"
#include "xml/printer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

namespace subtitle {

using core::fail;
using core::Cue;
using core::SubtitleTable;
using xml::Element;

namespace {

// The names and time forms in which the two standards write the same cues.
struct Dialect {
    QString fontId;     // the attribute naming the loaded font
    QString underline;  // Italic and Weight are named alike
    QString hAlign;
    QString vAlign;
    QString vPosition;
    QString noFade;
    std::function<void(qint64, QByteArray&)> time;  // of a tick count, in ASCII into bytes whose memory is reused
    std::function<QString(qint64)> timeInMessages;   // of a tick count, its unit said
};

const Dialect& interopDialect()
{
    static const Dialect dialect{QStringLiteral("Id"),        QStringLiteral("Underlined"), QStringLiteral("HAlign"),
                                 QStringLiteral("VAlign"),    QStringLiteral("VPosition"),  QStringLiteral("0"),
                                 [](qint64 ticks, QByteArray& text) {
                                     text.resize(12);
                                     core::interopTime(ticks, text.data());
                                 },
                                 core::interopTimeText};
    return dialect;
}

// The decimal digits of `n` as they are written, into `text`, whose memory is reused.
void setNumber(QByteArray& text, int n)
{
    text.resize(16);
    text.resize(int(std::to_chars(text.data(), text.data() + text.size(), n).ptr - text.constData()));
}

double decimalNumber(const QString& what, const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    bool ok = decimal.match(text).hasMatch();
    const double value = ok ? text.trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    return value;
}

Element textLine(const Dialect& dialect, const QString& vPosition)
{
    Element textElement = xml::make(QStringLiteral("Text"));
    textElement.attributes = {{{}, dialect.vAlign, QStringLiteral("bottom")}, {{}, dialect.vPosition, vPosition}};
    Element font = xml::make(QStringLiteral("Font"));
    font.attributes = {{{}, QStringLiteral("Weight"), QStringLiteral("bold")}};
    font.children.push_back(std::move(textElement));
    return font;
}

// The Font element that shows a span in its own style.
Element styledSpan(const Dialect& dialect, const core::Span& span)
{
    Element font = xml::make(QStringLiteral("Font"), span.text);
    if (span.italic)
        font.attributes.append({{}, QStringLiteral("Italic"), QStringLiteral("yes")});
    if (span.underlined)
        font.attributes.append({{}, dialect.underline, QStringLiteral("yes")});
    if (span.bold)
        font.attributes.append({{}, QStringLiteral("Weight"), QStringLiteral("bold")});
    if (!span.color.isEmpty())
        font.attributes.append({{}, QStringLiteral("Color"), span.color});
    return font;
}

// A line of plain text is the Text's own text; a styled one is mixed content
// of plain text and Font elements.
void fillText(const Dialect& dialect, Element& text, const core::CueLines& lines, int i)
{
    text.children.clear();
    if (lines.plain(i)) {
        lines.textInto(i, text.text);
        return;
    }
    text.text.clear();
    const core::Line line = lines[i];
    // A text node, empty where the whole line is styled, marks the content as
    // mixed, which the printer keeps on one line: indentation there would be
    // shown on screen.
    if (!line.isEmpty() && !line.first().plain())
        text.children.push_back(xml::make(QString()));
    for (const core::Span& span : line)
        text.children.push_back(span.plain() ? xml::make(QString(), span.text) : styledSpan(dialect, span));
}

// The shortest digits that read back as the same double, in plain decimal
// form, always with a fractional part.
QString decimalText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// Sets where a Text stands. A cue centred at the bottom keeps the two
// attributes it has always had; HAlign appears only for a cue set left or right.
void place(const Dialect& dialect, Element& text, core::HAlign hAlign, const QString& vAlign,
           const QString& vPosition)
{
    static const QString left = QStringLiteral("left"), right = QStringLiteral("right");
    QVector<xml::Attribute>& attributes = text.attributes;
    const bool across = hAlign != core::HAlign::center;
    if (across != (attributes.size() == 3)) {
        attributes = {{{}, dialect.vAlign, {}}, {{}, dialect.vPosition, {}}};
        if (across)
            attributes.prepend({{}, dialect.hAlign, {}});
    }
    if (across)
        attributes[0].value = hAlign == core::HAlign::left ? left : right;
    attributes[attributes.size() - 2].value = vAlign;
    attributes.last().value = vPosition;
}

}  // namespace

QString upperPosition(const QString& position, const QString& separation)
{
    const double sum = decimalNumber(QStringLiteral("position"), position) +
                       decimalNumber(QStringLiteral("separation"), separation);
    if (!std::isfinite(sum))
        fail(QStringLiteral("position \"%1\" and separation \"%2\" add up to more than a number can hold").arg(position, separation));
    return decimalText(sum);
}

void checkOnScreen(const QString& position, const QString& separation)
{
    const double lower = decimalNumber(QStringLiteral("position"), position);
    const double upper = lower + decimalNumber(QStringLiteral("separation"), separation);
    if (lower < 0 || lower > 100)
        fail(QStringLiteral("the position \"%1\" puts the lowest line at %2 % of the screen's height, off the "
                            "screen: choose a position from 0 to 100")
                 .arg(position, decimalText(lower)));
    // 0 - lower rather than -lower, which would show a position of 0 as "-0.0".
    if (upper < 0 || upper > 100)
        fail(QStringLiteral("the separation \"%1\" puts the upper line of a two-line cue at %2 % of the screen's "
                            "height, off the screen: with the position \"%3\" choose a separation from %4 to %5")
                 .arg(separation, decimalText(upper), position, decimalText(0 - lower), decimalText(100 - lower)));
}

namespace {

Element subtitleHeader(const Style& style, const QString& subtitleId, int reelNumber)
{
    Element root = xml::make(QStringLiteral("DCSubtitle"));
    root.attributes = {{{}, QStringLiteral("Version"), QStringLiteral("1.0")}};
    root.children.push_back(xml::make(QStringLiteral("SubtitleID"), subtitleId));
    root.children.push_back(xml::make(QStringLiteral("MovieTitle"), style.title));
    root.children.push_back(xml::make(QStringLiteral("ReelNumber"), QString::number(reelNumber)));
    root.children.push_back(xml::make(QStringLiteral("Language"), style.language));
    if (!style.font.isEmpty()) {
        Element loadFont = xml::make(QStringLiteral("LoadFont"));
        loadFont.attributes = {{{}, QStringLiteral("Id"), QStringLiteral("theFontId")},
                               {{}, QStringLiteral("URI"), style.font}};
        root.children.push_back(std::move(loadFont));
    }
    return root;
}

// The Font element around all cues, with the job's style; `fontId` names the
// loaded font, "" for none.
Element runFont(const Dialect& dialect, const Style& style, const QString& fontId)
{
    Element font = xml::make(QStringLiteral("Font"));
    if (!fontId.isEmpty())
        font.attributes.append({{}, dialect.fontId, fontId});
    font.attributes += QVector<xml::Attribute>{
        {{}, QStringLiteral("Color"), style.color},
        {{}, QStringLiteral("Effect"), QStringLiteral("border")},
        {{}, QStringLiteral("EffectColor"), QStringLiteral("FF000000")},
        {{}, QStringLiteral("Italic"), QStringLiteral("no")},
        {{}, QStringLiteral("Size"), style.size},
        {{}, QStringLiteral("Script"), QStringLiteral("normal")},
        {{}, dialect.underline, QStringLiteral("no")},
        {{}, QStringLiteral("Weight"), QStringLiteral("normal")}};
    return font;
}

// The Subtitle element of each cue. The two shapes are built once and only
// their values change from cue to cue, which spares a film's worth of
// allocations. At the bottom, a two-line cue has its first line at the upper
// position and its second at the lower one, and a one-line cue has its line
// at the lower one. At the top the lower position is taken from the top edge,
// with a second line a separation below the first. In the centre one line
// stands at the middle and two lines half a separation above and below it
// (positions from the centre count downwards, as from the top).
class SubtitleElements {
public:
    SubtitleElements(const Dialect& dialect, const Style& style)
        : dialect_(dialect),
          oneLine_(shape(dialect, {style.position})),
          twoLines_(shape(dialect, {style.upperPosition, style.position}))
    {
        const QString& lower = style.position;
        const double halfSeparation = (decimalNumber(QStringLiteral("upper position"), style.upperPosition) -
                                       decimalNumber(QStringLiteral("position"), lower)) / 2;
        positions_[int(core::VAlign::bottom)] = {QStringList{lower}, QStringList{style.upperPosition, lower}};
        positions_[int(core::VAlign::top)] = {QStringList{lower}, QStringList{lower, style.upperPosition}};
        positions_[int(core::VAlign::center)] = {
            QStringList{QStringLiteral("0")}, QStringList{decimalText(-halfSeparation), decimalText(halfSeparation)}};
    }

    const Element& of(const Cue& cue, int spotNumber)
    {
        static const QString vAligns[] = {QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom")};
        if (cue.lines.isEmpty())
            fail(QStringLiteral("cue %1 (%2) has no text line").arg(spotNumber).arg(dialect_.timeInMessages(cue.TimeIn)));
        Element& element = cue.lines.size() >= 2 ? twoLines_ : oneLine_;
        setValues(cue, spotNumber);
        for (size_t i = 0; i < values_.size(); ++i)
            element.attributes[int(i)].value = QLatin1String(values_[i]);
        const QStringList& positions = positions_[int(cue.vAlign)][int(element.children.size()) - 1];
        for (size_t line = 0; line < element.children.size(); ++line) {
            Element& text = element.children[line].children[0];
            fillText(dialect_, text, cue.lines, int(line));
            place(dialect_, text, cue.hAlign, vAligns[int(cue.vAlign)], positions[int(line)]);
        }
        return element;
    }

    // Prints the Subtitle element of a cue. One whose lines are each one
    // span of text in the document's colour is printed from a pattern made
    // once for its layout (line count, alignment, the lines' styles): only
    // its spot number, times and texts change.
    void print(xml::Printer& printer, const Cue& cue, int spotNumber, int depth)
    {
        Spans spans;
        const int layout = layoutOf(cue, spans);
        if (layout < 0) {
            printer.element(of(cue, spotNumber), depth);
            return;
        }
        xml::Pattern& pattern = patterns_[layout];
        if (pattern.parts.isEmpty()) {
            const Element& element = of(cue, spotNumber);
            QVector<const QString*> open = {&element.attributes[0].value, &element.attributes[1].value,
                                            &element.attributes[2].value};
            for (const Element& line : element.children) {
                const Element& text = line.children[0];  // its one span is its text, or that of its one Font
                open.append(text.children.empty() ? &text.text : &text.children.back().text);
            }
            pattern = printer.pattern(element, depth, open);
        }
        setValues(cue, spotNumber);
        printer.print(pattern, [&](int value) {
            if (value < 3) {
                const QByteArray& ascii = values_[size_t(value)];
                printer.utf8Text(ascii.constData(), ascii.size(), [&ascii] { return QString::fromLatin1(ascii); });
                return;
            }
            const std::string_view text = spans[size_t(value - 3)].utf8;
            printer.utf8Text(text.data(), int(text.size()), [&] {
                QString shown;
                cue.lines.textInto(value - 3, shown);
                return shown;
            });
        });
    }

private:
    using Spans = std::array<core::CueLines::OneSpan, 2>;

    // The layout of a cue printed from a pattern, which tells the patterns
    // apart: its line count, its alignment and its lines' style flags; -1
    // when a line is not one span of text in the document's colour. The
    // spans of its lines go into `spans`.
    static int layoutOf(const Cue& cue, Spans& spans)
    {
        const int lines = std::min(cue.lines.size(), 2);
        if (lines == 0)
            return -1;
        int layout = ((lines - 1) * 3 + int(cue.hAlign)) * 3 + int(cue.vAlign);
        for (int line = 0; line < 2; ++line) {
            int flags = 0;
            if (line < lines) {
                const auto span = cue.lines.oneSpan(line);
                if (!span || span->utf8.empty())
                    return -1;
                spans[size_t(line)] = *span;
                flags = span->italic + 2 * span->bold + 4 * span->underlined;
            }
            layout = layout * 8 + flags;
        }
        return layout;
    }

    // The spot number and times of a cue.
    void setValues(const Cue& cue, int spotNumber)
    {
        setNumber(values_[0], spotNumber);
        dialect_.time(cue.TimeIn, values_[1]);
        dialect_.time(cue.TimeOut, values_[2]);
    }

    static Element shape(const Dialect& dialect, const QStringList& positions)
    {
        Element element = xml::make(QStringLiteral("Subtitle"));
        element.attributes = {{{}, QStringLiteral("SpotNumber"), {}},
                              {{}, QStringLiteral("TimeIn"), {}},
                              {{}, QStringLiteral("TimeOut"), {}},
                              {{}, QStringLiteral("FadeUpTime"), dialect.noFade},
                              {{}, QStringLiteral("FadeDownTime"), dialect.noFade}};
        for (const QString& position : positions)
            element.children.push_back(textLine(dialect, position));
        return element;
    }

    const Dialect& dialect_;
    Element oneLine_;
    Element twoLines_;
    std::array<std::array<QStringList, 2>, 3> positions_;  // by vertical alignment, then line count
    QVector<xml::Pattern> patterns_ = QVector<xml::Pattern>(2 * 3 * 3 * 8 * 8);  // by layout
    std::array<QByteArray, 3> values_;  // the spot number and times of the cue printed
};

// The run Font with the cues inside it, at `depth`. The cues are printed one
// at a time rather than built into one tree: a long film's tree would take
// several times the memory of its text.
void printCues(xml::Printer& printer, const Dialect& dialect, const Style& style, const Element& font,
               const SubtitleTable& subtitles_Dict, int depth)
{
    if (subtitles_Dict.isEmpty()) {
        printer.element(font, depth);
        return;
    }
    printer.start(font, depth);
    SubtitleElements subtitles(dialect, style);
    for (int i = 0; i < subtitles_Dict.size(); ++i)
        subtitles.print(printer, subtitles_Dict[i], i + 1, depth + 1);
    printer.end(font, depth);
}

// The DCSubtitle document of these cues; with a sink, handed to it as it is printed.
QByteArray printInterop(const Style& style, const SubtitleTable& subtitles_Dict, const QString& subtitleId,
                        int reelNumber, xml::Sink sink)
{
    const Dialect& dialect = interopDialect();
    const Element root = subtitleHeader(style, subtitleId, reelNumber);
    const Element font = runFont(dialect, style, style.font.isEmpty() ? QString() : QStringLiteral("theFontId"));
    xml::Printer printer(root, {}, std::move(sink));
    printer.start(root, 0);
    for (const Element& child : root.children)
        printer.element(child, 1);
    printCues(printer, dialect, style, font, subtitles_Dict, 1);
    printer.end(root, 0);
    return printer.take();
}

}  // namespace

QByteArray subtitleText(const Style& style, const SubtitleTable& subtitles_Dict, const QString& subtitleId,
                        int reelNumber)
{
    return printInterop(style, subtitles_Dict, subtitleId, reelNumber, {});
}

qint64 smpteFrame(qint64 ticks, const EditRate& rate)
{
    // The nearest frame, halves to the even one.
    const qint64 scaled = ticks * rate.numerator;
    const qint64 per = rate.denominator * core::ticksPerSecond;
    qint64 frames = scaled / per;
    const qint64 rest = scaled % per;
    if (2 * rest > per || (2 * rest == per && frames % 2 != 0))
        ++frames;
    return frames;
}

QString smpteTime(qint64 ticks, const EditRate& rate)
{
    // The time code counts frames at the nominal rate (24 for 24000/1001).
    return core::timeCodeText(smpteFrame(ticks, rate), rate.timeCodeRate());
}

QString smpteTimeAt(qint64 ticks, const EditRate& rate)
{
    return core::frameTimeText(smpteFrame(ticks, rate), rate.numerator, rate.denominator);
}

QByteArray smpte(const Style& style, const SubtitleTable& subtitles_Dict, const SmpteReel& reel)
{
    const Dialect dialect{QStringLiteral("ID"),     QStringLiteral("Underline"),   QStringLiteral("Halign"),
                          QStringLiteral("Valign"), QStringLiteral("Vposition"),   QStringLiteral("00:00:00:00"),
                          [&reel](qint64 ticks, QByteArray& text) { text = smpteTime(ticks, reel.editRate).toLatin1(); },
                          [&reel](qint64 ticks) { return smpteTimeAt(ticks, reel.editRate); }};
    Element root = xml::make(QStringLiteral("SubtitleReel"));
    root.ns = smpteNamespace;
    // The other elements, without a namespace of their own, are written
    // unprefixed and so fall in the root's default namespace.
    const auto add = [&root](const QString& name, const QString& text) { root.children.push_back(xml::make(name, text)); };
    add(QStringLiteral("Id"), QStringLiteral("urn:uuid:") + reel.id);
    add(QStringLiteral("ContentTitleText"), style.title);
    add(QStringLiteral("IssueDate"), reel.issueDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    add(QStringLiteral("ReelNumber"), QString::number(reel.number));
    add(QStringLiteral("Language"), reel.language);
    add(QStringLiteral("EditRate"), QStringLiteral("%1 %2").arg(reel.editRate.numerator).arg(reel.editRate.denominator));
    add(QStringLiteral("TimeCodeRate"), QString::number(reel.editRate.timeCodeRate()));
    add(QStringLiteral("StartTime"), QStringLiteral("00:00:00:00"));
    if (!reel.fontId.isEmpty()) {
        add(QStringLiteral("LoadFont"), QStringLiteral("urn:uuid:") + reel.fontId);
        root.children.back().attributes = {{{}, QStringLiteral("ID"), smpteFontId}};
    }
    const Element list = xml::make(QStringLiteral("SubtitleList"));
    const Element font = runFont(dialect, style, reel.fontId.isEmpty() ? QString() : smpteFontId);

    xml::Printer printer(root, {smpteNamespace, {}});
    printer.start(root, 0);
    for (const Element& child : root.children)
        printer.element(child, 1);
    printer.start(list, 1);
    printCues(printer, dialect, style, font, subtitles_Dict, 2);
    printer.end(list, 1);
    printer.end(root, 0);
    return printer.take();
}

namespace {

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void writeFiles(const QString& folder, const Subtitle& subtitle)
{
    if (!subtitle.fontName.isEmpty())
        core::writeFile(QDir(folder).filePath(subtitle.fontName), subtitle.font);
    core::writeFile(QDir(folder).filePath(QStringLiteral("subtitle.xml")), subtitle.document);
}

}  // namespace

Subtitle interop(const Style& style, const SubtitleTable& subtitles_Dict, const QByteArray& font, int reelNumber)
{
    const QString subtitleId = newId();
    return {subtitleId, subtitleText(style, subtitles_Dict, subtitleId, reelNumber), style.font, font};
}

Subtitle writeFolder(const QString& outputDir, const Style& style, const SubtitleTable& subtitles_Dict,
                     const QByteArray& font, const QVector<Subtitle>& reels, bool keepDocument)
{
    Subtitle subtitle{newId(), {}, style.font, font};
    core::NewFolder newFolder(outputDir, subtitle.id, QStringLiteral("the subtitle folder"));
    const QString& folder = newFolder.path();
    if (!subtitle.fontName.isEmpty())
        core::writeFile(QDir(folder).filePath(subtitle.fontName), font);
    core::AtomicFile document(QDir(folder).filePath(QStringLiteral("subtitle.xml")));
    printInterop(style, subtitles_Dict, subtitle.id, 1, [&](const char* bytes, qint64 size) {
        document.write(bytes, size);
        if (keepDocument)
            subtitle.document.append(bytes, int(size));
    });
    document.commit();
    for (const Subtitle& reel : reels) {
        core::NewFolder reelFolder(folder, reel.id, QStringLiteral("the folder"));
        writeFiles(reelFolder.path(), reel);
        reelFolder.keep();
    }
    newFolder.keep();
    return subtitle;
}

}  // namespace subtitle
