#include "subtitle/cueElements.h"

#include "subtitle/lookedPatterns.h"
#include "subtitle/style.h"

#include "core/report.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace subtitle {

using core::Cue;
using core::SubtitleTable;
using core::fail;
using xml::Element;

namespace {

// The decimal digits of `n` as they are written, into `text`, whose memory is reused.
void setNumber(QByteArray& text, int n)
{
    text.resize(16);
    text.resize(int(std::to_chars(text.data(), text.data() + text.size(), n).ptr - text.constData()));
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

// The value of a named attribute, "" when there is none.
QString attribute(const Element& element, const QString& name)
{
    for (const xml::Attribute& attribute : element.attributes)
        if (attribute.name == name)
            return attribute.value;
    return QString();
}

void addAttribute(Element& element, const QString& name, const QString& value)
{
    if (!value.isEmpty())
        element.attributes.append({{}, name, value});
}

// A line with its own look: the Text placed where the look says (vertically
// where the job's style places it when the look does not say), inside a Font
// with the look's attributes. That Font stands instead of the job's bold one
// around each line: the spans of such a line carry their own weight.
Element lookedLine(const Dialect& dialect, Element text, const core::LineLook& look)
{
    const auto orPlaced = [&text](const QString& own, const QString& name) {
        return own.isEmpty() ? attribute(text, name) : own;
    };
    const QString vAlign = orPlaced(look.vAlign, dialect.vAlign);
    const QString vPosition = orPlaced(look.vPosition, dialect.vPosition);
    text.attributes.clear();
    addAttribute(text, dialect.hAlign, look.hAlign);
    addAttribute(text, dialect.hPosition, look.hPosition);
    addAttribute(text, dialect.vAlign, vAlign);
    addAttribute(text, dialect.vPosition, vPosition);
    addAttribute(text, QStringLiteral("Direction"), look.direction);
    Element font = xml::make(QStringLiteral("Font"));
    addAttribute(font, QStringLiteral("Color"), look.color);
    addAttribute(font, QStringLiteral("Effect"), look.effect);
    addAttribute(font, QStringLiteral("EffectColor"), look.effectColor);
    addAttribute(font, QStringLiteral("Script"), look.script);
    addAttribute(font, QStringLiteral("Size"), look.size);
    if (font.attributes.isEmpty())
        return text;
    font.children.push_back(std::move(text));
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

    // The Subtitle element of a cue with its own look: a copy of the job's
    // shape with the cue's fades and each line's own look, every line of it.
    Element looked(const Cue& cue, int spotNumber)
    {
        Element element = of(cue, spotNumber);
        const core::CueLook& look = *cue.look;
        element.attributes[3].value = dialect_.fade(look.fadeUp);
        element.attributes[4].value = dialect_.fade(look.fadeDown);
        for (int line = int(element.children.size()); line < cue.lines.size(); ++line) {
            element.children.push_back(element.children.back());
            fillText(dialect_, element.children.back().children[0], cue.lines, line);
        }
        for (size_t line = 0; line < element.children.size(); ++line)
            element.children[line] = lookedLine(dialect_, std::move(element.children[line].children[0]),
                                                look.lines.value(int(line)));
        return element;
    }

    // Prints the Subtitle element of a cue. One whose lines are each one
    // span of text in the document's colour is printed from a pattern made
    // once for its layout (line count, alignment, the lines' styles), and
    // for its look when it has one: only its spot number, times and texts
    // change.
    void print(xml::Printer& printer, const Cue& cue, int spotNumber, int depth)
    {
        Spans spans;
        xml::Pattern* pattern = patternOf(cue, spans);
        if (!pattern) {
            if (cue.look)
                printer.element(looked(cue, spotNumber), depth);
            else
                printer.element(of(cue, spotNumber), depth);
            return;
        }
        if (pattern->parts.isEmpty())
            *pattern = cue.look ? makePattern(printer, looked(cue, spotNumber), depth)
                                : makePattern(printer, of(cue, spotNumber), depth);
        setValues(cue, spotNumber);
        printer.print(*pattern, [&](int value) {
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

    // The pattern that prints a cue, empty until made, with the spans of its
    // lines in `spans`; nullptr for a cue printed whole. A looked cue of
    // more lines than two has no pattern: the layouts count two at most.
    xml::Pattern* patternOf(const Cue& cue, Spans& spans)
    {
        const int layout = layoutOf(cue, spans);
        if (layout < 0)
            return nullptr;
        if (!cue.look)
            return &patterns_[layout];
        return cue.lines.size() > 2 ? nullptr : lookedPatterns_.of(*cue.look, layout);
    }

    // A pattern of a cue's element with its spot number, times and texts
    // open, in this order.
    static xml::Pattern makePattern(xml::Printer& printer, const Element& element, int depth)
    {
        static const QString text = QStringLiteral("Text");
        QVector<const QString*> open = {&element.attributes[0].value, &element.attributes[1].value,
                                        &element.attributes[2].value};
        for (const Element& line : element.children) {
            // a Text, or the look's Font around it; its one span is its text, or that of its one Font
            const Element& textElement = line.name == text ? line : line.children[0];
            open.append(textElement.children.empty() ? &textElement.text : &textElement.children.back().text);
        }
        return printer.pattern(element, depth, open);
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
    LookedPatterns lookedPatterns_;
    std::array<QByteArray, 3> values_;  // the spot number and times of the cue printed
};

}  // namespace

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

}  // namespace subtitle
