#include "handler/cinemaInput.h"

#include "cinema/cinema.h"
#include "cinema/document.h"
#include "core/files.h"
#include "core/inputKind.h"
#include "mxf/timedTextRead.h"

#include <QFileInfo>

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

core::Reading readCinema(const QStringList& files)
{
    QVector<cinema::Reel> reels;
    for (const QString& file : files)
        reels.append(core::inputKindOf(file) == core::InputKind::mxf ? trackFileReel(file) : cinema::Reel{cinema::readFile(file), 0, file});
    if (reels.size() == 1)
        return std::move(reels.first().reading);
    return cinema::joinReels(std::move(reels));
}

}  // namespace handler
