#include "dcp/smpteTracks.h"

#include "dcp/documents.h"
#include "core/files.h"
#include "mxf/trackFile.h"
#include "core/report.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <climits>

namespace dcp {

using core::fail;

namespace {

// The reel's edit rate as track files carry it; checkDocuments made sure it
// is two whole numbers.
mxf::EditRate editRateOf(const Timing& timing, int number, const QString& playlistName)
{
    const QStringList parts = timing.editRate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 numerator = parts.value(0).toLongLong();
    const qint64 denominator = parts.value(1).toLongLong();
    if (numerator > INT_MAX || denominator > INT_MAX)
        fail(QStringLiteral("reel %1 in \"%2\" runs at the edit rate \"%3\", more than a track file can carry")
                 .arg(number)
                 .arg(playlistName, timing.editRate));
    return {int(numerator), int(denominator)};
}

subtitle::TrackFile reelTrack(const subtitle::Style& style, const core::SubtitleTable& cues,
                                 const Timing& timing, int number, const QString& playlistName,
                                 const QString& languageCode, const QByteArray& font)
{
    const mxf::EditRate rate = editRateOf(timing, number, playlistName);
    const qint64 duration = timing.duration.toLongLong();
    if (duration < 1)
        fail(QStringLiteral("reel %1 in \"%2\" lasts %3 frames; a subtitle track file needs at least one")
                 .arg(number)
                 .arg(playlistName, timing.duration));
    return subtitle::build(style, cues, {rate.numerator, rate.denominator}, languageCode, font, number, duration);
}

}  // namespace

QVector<subtitle::TrackFile> smpteTracks(const Plan& plan, const subtitle::Style& style,
                                            const QVector<core::SubtitleTable>& cues,
                                            const QString& languageCode, const QByteArray& font)
{
    if (cues.size() != plan.reels.size())
        fail(QStringLiteral("%1 cue tables were made for the %2 reels of \"%3\"")
                 .arg(cues.size())
                 .arg(plan.reels.size())
                 .arg(plan.playlist.fileName));
    QVector<subtitle::TrackFile> tracks;
    for (int i = 0; i < cues.size(); ++i)
        tracks.append(reelTrack(style, cues[i], plan.reels[i], i + 1, plan.playlist.fileName, languageCode, font));
    return tracks;
}

QString writeSmpteFolder(const QString& outputDir, const QVector<subtitle::TrackFile>& tracks)
{
    if (tracks.size() == 1)
        return subtitle::writeFolder(outputDir, tracks.first());
    core::NewFolder folder(outputDir, newUuid(), QStringLiteral("the subtitle folder"));
    for (const subtitle::TrackFile& track : tracks)
        subtitle::writeFolder(folder.path(), track);
    folder.keep();
    return folder.path();
}

QString smpteTrackFileName(const subtitle::TrackFile& track)
{
    return QStringLiteral("SUB_%1.mxf").arg(track.id);
}

NewTracks newTracks(const QVector<subtitle::TrackFile>& tracks, const QString& language,
                    const QString& playlistTitle)
{
    NewTracks added{{}, {}, language, playlistTitle};
    for (const subtitle::TrackFile& track : tracks) {
        const QString fileName = smpteTrackFileName(track);
        added.assets.append({urn(track.id), fileName, track.mxf, fileName, QStringLiteral("application/mxf"), fileName});
        added.tracks.append({urn(track.id), digest(track.mxf)});
    }
    return added;
}

}  // namespace dcp
