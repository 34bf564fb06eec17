#include "subtitle/xmlWrite.h"

#include "subtitle/cueElements.h"

#include "core/files.h"
#include "core/ids.h"
#include "core/report.h"
#include "xml/printer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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

const Dialect& interopDialect()
{
    static const Dialect dialect{QStringLiteral("Id"),
                                 QStringLiteral("Underlined"),
                                 QStringLiteral("HAlign"),
                                 QStringLiteral("HPosition"),
                                 QStringLiteral("VAlign"),
                                 QStringLiteral("VPosition"),
                                 QStringLiteral("0"),
                                 [](qint64 ticks, QByteArray& text) {
                                     text.resize(12);
                                     core::interopTime(ticks, text.data());
                                 },
                                 core::interopTimeText,
                                 [](qint64 ticks) { return QString::number(ticks); }};
    return dialect;
}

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

namespace {

QString newId()
{
    return core::newId();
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
                     const QByteArray& font, const QVector<Subtitle>& reels, bool keepDocument,
                     const std::function<void(int reel, int reels)>& beforeReel)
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
    for (int i = 0; i < reels.size(); ++i) {
        const Subtitle& reel = reels[i];
        if (beforeReel)
            beforeReel(i + 1, reels.size());
        core::NewFolder reelFolder(folder, reel.id, QStringLiteral("the folder"));
        writeFiles(reelFolder.path(), reel);
        reelFolder.keep();
    }
    newFolder.keep();
    return subtitle;
}

}  // namespace subtitle
