#include "handler/cinemaInput.h"

#include "cinema/cinema.h"
#include "cinema/document.h"
#include "core/files.h"
#include "mxf/timedTextRead.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace handler {

namespace {

// A track file's reel: its document, the first resource as its font, and its length.
cinema::Reel trackFileReel(const QString& path)
{
    const mxf::TimedTextContent content = mxf::readTimedText(core::readFile(path), path);
    cinema::Document document = cinema::readDocument(content.xml, path);
    cinema::Reel reel{std::move(document.reading), core::framesToTicks(content.duration, document.editRate), path};
    if (!content.resources.isEmpty()) {
        const QByteArray& font = content.resources.first();
        reel.reading.font = font;
        reel.reading.fontName =
            QFileInfo(path).completeBaseName() + (font.startsWith("OTTO") ? QStringLiteral(".otf") : QStringLiteral(".ttf"));
    }
    return reel;
}

}  // namespace

bool isCinemaDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The root element comes after the declaration and any comments, within the first few kilobytes.
    QXmlStreamReader reader(file.read(64 * 1024));
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == QLatin1String("DCSubtitle") || reader.name() == QLatin1String("SubtitleReel");
    }
    return false;
}

bool isTrackFile(const QString& path)
{
    return path.endsWith(QLatin1String(".mxf"), Qt::CaseInsensitive);
}

core::Reading readCinema(const QStringList& files)
{
    QVector<cinema::Reel> reels;
    for (const QString& file : files)
        reels.append(isTrackFile(file) ? trackFileReel(file) : cinema::Reel{cinema::readFile(file), 0, file});
    if (reels.size() == 1)
        return std::move(reels.first().reading);
    return cinema::joinReels(std::move(reels));
}

}  // namespace handler
