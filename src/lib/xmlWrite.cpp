#include "xmlWrite.h"

#include "files.h"
#include "report.h"
#include "xmlPrint.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace xmlWrite {

using report::fail;
using subtitles::Cue;
using subtitles::SubtitleTable;
using xmlTree::Element;

namespace {

double decimalNumber(const QString& what, const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    bool ok = decimal.match(text).hasMatch();
    const double value = ok ? text.trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    return value;
}

// Removes the subtitle folder again unless the job got far enough to keep it.
struct FolderGuard {
    QString path;
    bool keep = false;
    ~FolderGuard()
    {
        if (!keep)
            QDir(path).removeRecursively();
    }
};

Element textLine(const QString& text, const QString& vPosition)
{
    Element textElement = xmlTree::make(QStringLiteral("Text"), text);
    textElement.attributes = {{{}, QStringLiteral("VAlign"), QStringLiteral("bottom")},
                              {{}, QStringLiteral("VPosition"), vPosition}};
    Element font = xmlTree::make(QStringLiteral("Font"));
    font.attributes = {{{}, QStringLiteral("Weight"), QStringLiteral("bold")}};
    font.children.push_back(std::move(textElement));
    return font;
}

// The Font element that shows a span in its own style.
Element styledSpan(const subtitles::Span& span)
{
    Element font = xmlTree::make(QStringLiteral("Font"), span.text);
    if (span.italic)
        font.attributes.append({{}, QStringLiteral("Italic"), QStringLiteral("yes")});
    if (span.underlined)
        font.attributes.append({{}, QStringLiteral("Underlined"), QStringLiteral("yes")});
    if (span.bold)
        font.attributes.append({{}, QStringLiteral("Weight"), QStringLiteral("bold")});
    if (!span.color.isEmpty())
        font.attributes.append({{}, QStringLiteral("Color"), span.color});
    return font;
}

// A line of plain text is the Text's own text; a styled one is mixed content
// of plain text and Font elements.
void fillText(Element& text, const subtitles::Line& line)
{
    text.children.clear();
    const bool plain = std::all_of(line.begin(), line.end(), [](const subtitles::Span& span) { return span.plain(); });
    if (plain) {
        text.text = subtitles::textOf(line);
        return;
    }
    text.text.clear();
    for (const subtitles::Span& span : line)
        text.children.push_back(span.plain() ? xmlTree::make(QString(), span.text) : styledSpan(span));
    // A line of styled spans only is mixed content too, kept on one line: the
    // printer's indentation inside Text would be shown as white space.
    if (std::none_of(line.begin(), line.end(), [](const subtitles::Span& span) { return span.plain(); }))
        text.children.push_back(xmlTree::make(QString(), QString()));
}

}  // namespace

QString upperPosition(const QString& position, const QString& separation)
{
    const double sum = decimalNumber(QStringLiteral("position"), position) +
                       decimalNumber(QStringLiteral("separation"), separation);
    if (!std::isfinite(sum))
        fail(QStringLiteral("position \"%1\" and separation \"%2\" add up to more than a number can hold").arg(position, separation));
    char buffer[400];
    // Shortest digits that read back as the same double, in plain decimal form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, sum, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

Element subtitleHeader(const Style& style, const QString& subtitleId)
{
    Element root = xmlTree::make(QStringLiteral("DCSubtitle"));
    root.attributes = {{{}, QStringLiteral("Version"), QStringLiteral("1.0")}};
    root.children.push_back(xmlTree::make(QStringLiteral("SubtitleID"), subtitleId));
    root.children.push_back(xmlTree::make(QStringLiteral("MovieTitle"), style.title));
    root.children.push_back(xmlTree::make(QStringLiteral("ReelNumber"), QStringLiteral("1")));
    root.children.push_back(xmlTree::make(QStringLiteral("Language"), style.language));
    if (!style.font.isEmpty()) {
        Element loadFont = xmlTree::make(QStringLiteral("LoadFont"));
        loadFont.attributes = {{{}, QStringLiteral("Id"), QStringLiteral("theFontId")},
                               {{}, QStringLiteral("URI"), style.font}};
        root.children.push_back(std::move(loadFont));
    }
    return root;
}

Element runFont(const Style& style)
{
    Element font = xmlTree::make(QStringLiteral("Font"));
    if (!style.font.isEmpty())
        font.attributes.append({{}, QStringLiteral("Id"), QStringLiteral("theFontId")});
    font.attributes += QVector<xmlTree::Attribute>{
        {{}, QStringLiteral("Color"), style.color},
        {{}, QStringLiteral("Effect"), QStringLiteral("border")},
        {{}, QStringLiteral("EffectColor"), QStringLiteral("FF000000")},
        {{}, QStringLiteral("Italic"), QStringLiteral("no")},
        {{}, QStringLiteral("Size"), style.size},
        {{}, QStringLiteral("Script"), QStringLiteral("normal")},
        {{}, QStringLiteral("Underlined"), QStringLiteral("no")},
        {{}, QStringLiteral("Weight"), QStringLiteral("normal")}};
    return font;
}

// The Subtitle element of each cue. The two shapes are built once and only
// their values change from cue to cue, which spares a film's worth of
// allocations. A two-line cue has its first line at the upper position and
// its second at the lower one; a one-line cue has its line at the lower one.
class SubtitleElements {
public:
    SubtitleElements(const QString& upper, const QString& lower)
        : oneLine_(shape({lower})), twoLines_(shape({upper, lower}))
    {
    }

    const Element& of(const Cue& cue, int spotNumber)
    {
        if (cue.lines.isEmpty())
            fail(QStringLiteral("cue %1 (%2) has no text line").arg(spotNumber).arg(subtitles::interopTime(cue.TimeIn)));
        Element& element = cue.lines.size() >= 2 ? twoLines_ : oneLine_;
        element.attributes[0].value = QString::number(spotNumber);
        element.attributes[1].value = subtitles::interopTime(cue.TimeIn);
        element.attributes[2].value = subtitles::interopTime(cue.TimeOut);
        for (size_t line = 0; line < element.children.size(); ++line)
            fillText(element.children[line].children[0], cue.lines[int(line)]);
        return element;
    }

private:
    static Element shape(const QStringList& positions)
    {
        Element element = xmlTree::make(QStringLiteral("Subtitle"));
        element.attributes = {{{}, QStringLiteral("SpotNumber"), {}},
                              {{}, QStringLiteral("TimeIn"), {}},
                              {{}, QStringLiteral("TimeOut"), {}},
                              {{}, QStringLiteral("FadeUpTime"), QStringLiteral("0")},
                              {{}, QStringLiteral("FadeDownTime"), QStringLiteral("0")}};
        for (const QString& position : positions)
            element.children.push_back(textLine(QString(), position));
        return element;
    }

    Element oneLine_;
    Element twoLines_;
};

}  // namespace

QByteArray subtitleText(const Style& style, const SubtitleTable& subtitles_Dict, const QString& subtitleId)
{
    const Element root = subtitleHeader(style, subtitleId);
    const Element font = runFont(style);

    // The cues are printed one at a time rather than built into one tree:
    // a long film's tree would take several times the memory of its text.
    xmlTree::Printer printer(root, {});
    printer.start(root, 0);
    for (const Element& child : root.children)
        printer.element(child, 1);
    if (subtitles_Dict.isEmpty()) {
        printer.element(font, 1);
    } else {
        printer.start(font, 1);
        SubtitleElements subtitles(style.upperPosition, style.position);
        for (int i = 0; i < subtitles_Dict.size(); ++i)
            printer.element(subtitles.of(subtitles_Dict[i], i + 1), 2);
        printer.end(font, 1);
    }
    printer.end(root, 0);
    return printer.take();
}

Subtitle interop(const Style& style, const SubtitleTable& subtitles_Dict, const QByteArray& font)
{
    const QString subtitleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return {subtitleId, subtitleText(style, subtitles_Dict, subtitleId), style.font, font};
}

QString writeFolder(const QString& outputDir, const Subtitle& subtitle)
{
    const QString folder = QDir(outputDir).filePath(subtitle.id);
    if (!QDir(outputDir).mkdir(subtitle.id))
        fail(QStringLiteral("cannot create the subtitle folder \"%1\"").arg(folder));
    FolderGuard guard{folder};
    if (!subtitle.fontName.isEmpty())
        files::writeFile(QDir(folder).filePath(subtitle.fontName), subtitle.font);
    files::writeFile(QDir(folder).filePath(QStringLiteral("subtitle.xml")), subtitle.document);
    guard.keep = true;
    return folder;
}

}  // namespace xmlWrite
