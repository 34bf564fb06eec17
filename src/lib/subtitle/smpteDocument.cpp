#include "subtitle/smpteDocument.h"

#include "subtitle/cueElements.h"
#include "xml/printer.h"

namespace subtitle {

using core::SubtitleTable;
using xml::Element;

QByteArray smpte(const Style& style, const SubtitleTable& subtitles_Dict, const SmpteReel& reel)
{
    const Dialect dialect{QStringLiteral("ID"),
                          QStringLiteral("Underline"),
                          QStringLiteral("Halign"),
                          QStringLiteral("Hposition"),
                          QStringLiteral("Valign"),
                          QStringLiteral("Vposition"),
                          QStringLiteral("00:00:00:00"),
                          [&reel](qint64 ticks, QByteArray& text) { text = core::smpteTime(ticks, reel.editRate).toLatin1(); },
                          [&reel](qint64 ticks) { return core::smpteTimeText(ticks, reel.editRate); },
                          [&reel](qint64 ticks) { return core::smpteTime(ticks, reel.editRate); }};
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
    add(QStringLiteral("EditRate"), reel.editRate.text());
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

}  // namespace subtitle
