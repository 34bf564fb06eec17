#include "handler/cinemaInput.h"

#include "cinema/cinema.h"
#include "cinema/document.h"
#include "core/files.h"
#include "core/inputKind.h"
#include "dcp/source.h"
#include "mxf/timedTextRead.h"

#include <QFileInfo>

#include <algorithm>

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

cinema::Reel fileReel(const QString& file)
{
    return core::inputKindOf(file) == core::InputKind::mxf ? trackFileReel(file) : cinema::Reel{cinema::readFile(file), 0, file};
}

// Keeps the cues of the part of a track that its reel plays: from its entry
// point (`skipped` ticks in) for `length` ticks, with times from the reel's
// start; what lies outside is cut off, and a cue wholly outside is left out
// with a warning.
void cutToReel(cinema::Reel& reel, qint64 skipped)
{
    core::Reading& reading = reel.reading;
    core::SubtitleTable kept;
    int outside = 0;
    for (core::Cue& cue : reading.cues) {
        cue.TimeIn -= skipped;
        cue.TimeOut -= skipped;
        if (cue.TimeOut <= 0 || cue.TimeIn >= reel.length) {
            ++outside;
            continue;
        }
        cue.TimeIn = std::max<qint64>(cue.TimeIn, 0);
        cue.TimeOut = std::min(cue.TimeOut, reel.length);
        kept.append(std::move(cue));
    }
    reading.cues = std::move(kept);
    reading.latest.ticks = std::clamp<qint64>(reading.latest.ticks - skipped, 0, reel.length);
    if (outside > 0)
        reading.warnings << QStringLiteral("%1: %2 %3 outside the part of the track that its reel plays, and %4 left "
                                           "out")
                                .arg(reel.name)
                                .arg(outside)
                                .arg(outside == 1 ? QStringLiteral("cue lies") : QStringLiteral("cues lie"),
                                     outside == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

}  // namespace

core::Reading readCinema(const QStringList& files)
{
    QVector<cinema::Reel> reels;
    for (const QString& file : files)
        reels.append(fileReel(file));
    if (reels.size() == 1)
        return std::move(reels.first().reading);
    return cinema::joinReels(std::move(reels));
}

core::Reading readPackageSubtitles(const QString& dcpDir, const QString& playlistId)
{
    const dcp::Source source = dcp::subtitleSource(dcpDir, playlistId);
    QVector<cinema::Reel> reels;
    for (int i = 0; i < source.reels.size(); ++i) {
        const dcp::SourceReel& of = source.reels[i];
        const qint64 length = core::framesToTicks(of.timing.duration, of.timing.editRate);
        if (of.file.isEmpty()) {
            reels.append(cinema::Reel{{}, length, QStringLiteral("reel %1 of \"%2\"").arg(i + 1).arg(source.playlist)});
            continue;
        }
        cinema::Reel reel = fileReel(of.file);
        reel.length = length;
        cutToReel(reel, core::framesToTicks(of.entryPoint, of.timing.editRate));
        reels.append(std::move(reel));
    }
    return cinema::joinReels(std::move(reels));
}

}  // namespace handler
