/*
 * Builds one SMPTE timed text track file per reel from cue tables already cut by reel, writes them
 * out as subtitle folders, and turns them into the new tracks a package lists. smpteTracks checks
 * that there is one table per reel of the plan. For each reel, reelTrack checks the edit rate and
 * the duration, then buildTrackFile checks the cue times, renders the document and wraps it with
 * the font in an MXF. writeSmpteFolder writes a single reel's folder directly, or several reel
 * folders under one parent. newTracks names each track file and pairs it with its digest.
 */
#include "dcp/smpteTracks.h"

#include "dcp/documents.h"
#include "core/files.h"
#include "mxf/trackFile.h"
#include "subtitle/smpteDocument.h"
#include "core/report.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <algorithm>
#include <climits>

namespace dcp {

using core::fail;

namespace {

// The reel's edit rate, which a track file carries as two 32-bit numbers.
core::EditRate editRateOf(const Timing& timing, int number, const QString& playlistName)
{
    if (timing.editRate.numerator > INT_MAX || timing.editRate.denominator > INT_MAX)
        fail(QStringLiteral("reel %1 in \"%2\" runs at the edit rate \"%3\", more than a track file can carry")
                 .arg(number)
                 .arg(playlistName, timing.editRate.text()));
    return timing.editRate;
}

TrackFile reelTrack(const subtitle::Style& style, const core::SubtitleTable& cues,
                                 const Timing& timing, int number, const QString& playlistName,
                                 const QString& languageCode, const QByteArray& font)
{
    const core::EditRate rate = editRateOf(timing, number, playlistName);
    // A duration of 0 would make buildTrackFile size the track from its last cue instead of from
    // the reel, so a reel here must last at least one frame; a negative Duration fails as well.
    if (timing.duration < 1)
        fail(QStringLiteral("reel %1 in \"%2\" lasts %3 frames; a subtitle track file needs at least one")
                 .arg(number)
                 .arg(playlistName)
                 .arg(timing.duration));
    // Passing the reel's own Duration makes the track run exactly the reel's length, however early
    // its last cue ends.
    return buildTrackFile(style, cues, rate, languageCode, font, number, timing.duration);
}

// Refuses a reel whose cues reach a time its time codes cannot write.
void checkTimes(const core::SubtitleTable& cues, const core::EditRate& rate, int number)
{
    // Taking the larger of the two times judges a cue that ends before it starts by its start.
    const auto reach = [](const core::Cue& cue) { return std::max(cue.TimeIn, cue.TimeOut); };
    const auto latest = std::max_element(cues.begin(), cues.end(),
                                         [&](const core::Cue& a, const core::Cue& b) { return reach(a) < reach(b); });
    // An empty table passes. Otherwise only the cue reaching furthest is tested, because if it
    // fits below smpteFrameEnd every other cue does too.
    if (latest == cues.end() || core::smpteFrame(reach(*latest), rate) < core::smpteFrameEnd(rate))
        return;
    fail(QStringLiteral("reel %1: the cue \"%2\" reaches %3; %4")
             .arg(QString::number(number), core::textsOf(latest->lines).join(QStringLiteral(" / ")),
                  core::smpteTimeText(reach(*latest), rate), core::smpteTimesHeld(rate)));
}

}  // namespace

TrackFile buildTrackFile(const subtitle::Style& style, const core::SubtitleTable& cues, const core::EditRate& rate,
                         const QString& languageCode, const QByteArray& font, int number, qint64 duration)
{
    // The check runs before any id or document is made, so a failing reel builds nothing.
    checkTimes(cues, rate, number);
    subtitle::SmpteReel reel;
    reel.id = newUuid();
    reel.number = number;
    reel.language = languageCode;
    reel.editRate = rate;
    reel.issueDate = QDateTime::currentDateTimeUtc();
    reel.fontId = newUuid();
    // A zero duration stands for the whole input as one reel: the latest TimeOut counted in
    // frames, at least 1, so a table whose cues all end at 0 still yields a one-frame track.
    if (duration == 0) {
        qint64 end = 0;
        for (const core::Cue& cue : cues)
            end = std::max(end, cue.TimeOut);
        duration = std::max<qint64>(1, core::smpteFrame(end, rate));
    }

    TrackFile trackFile;
    // The asset id differs from the document's Id, which names the resource inside.
    trackFile.id = newUuid();
    trackFile.document = subtitle::smpte(style, cues, reel);
    // The font goes in under reel.fontId, the id the document was given through `reel`, and the
    // MXF carries trackFile.id as its asset id.
    trackFile.mxf =
        mxf::timedText(trackFile.document, {{QUuid(reel.fontId), font}}, rate, duration, QUuid(trackFile.id));
    return trackFile;
}

QString writeTrackFolder(const QString& outputDir, const TrackFile& trackFile)
{
    // keep() is called only after both files are written, so a throw from either write leaves
    // NewFolder to remove the folder.
    core::NewFolder folder(outputDir, trackFile.id, QStringLiteral("the subtitle folder"));
    core::writeFile(QDir(folder.path()).filePath(QStringLiteral("subtitle.xml")), trackFile.document);
    core::writeFile(QDir(folder.path()).filePath(QStringLiteral("subtitle.mxf")), trackFile.mxf);
    folder.keep();
    return folder.path();
}

QVector<TrackFile> smpteTracks(const Plan& plan, const subtitle::Style& style,
                                            const QVector<core::SubtitleTable>& cues,
                                            const QString& languageCode, const QByteArray& font)
{
    if (cues.size() != plan.reels.size())
        fail(QStringLiteral("%1 cue tables were made for the %2 reels of \"%3\"")
                 .arg(cues.size())
                 .arg(plan.reels.size())
                 .arg(plan.playlist.fileName));
    QVector<TrackFile> tracks;
    for (int i = 0; i < cues.size(); ++i)
        tracks.append(reelTrack(style, cues[i], plan.reels[i], i + 1, plan.playlist.fileName, languageCode, font));
    return tracks;
}

QString writeSmpteFolder(const QString& outputDir, const QVector<TrackFile>& tracks,
                         const std::function<void(int reel, int reels)>& beforeReel)
{
    // With one reel there is no parent folder, and the result is the track folder itself, laid out
    // as it would be without a package.
    if (tracks.size() == 1) {
        if (beforeReel)
            beforeReel(1, 1);
        return writeTrackFolder(outputDir, tracks.first());
    }
    // The parent folder is kept only after every reel is written, so a failed reel or a throwing
    // beforeReel takes the earlier reel folders away with it.
    core::NewFolder folder(outputDir, newUuid(), QStringLiteral("the subtitle folder"));
    for (int i = 0; i < tracks.size(); ++i) {
        if (beforeReel)
            beforeReel(i + 1, tracks.size());
        writeTrackFolder(folder.path(), tracks[i]);
    }
    folder.keep();
    return folder.path();
}

QString smpteTrackFileName(const TrackFile& track)
{
    return QStringLiteral("SUB_%1.mxf").arg(track.id);
}

NewTracks newTracks(const QVector<TrackFile>& tracks, const QString& language,
                    const QString& playlistTitle)
{
    // Assets and tracks are appended in the order of `tracks`, which smpteTracks builds in reel
    // order, and each entry is keyed by the track file's id in urn form.
    NewTracks added{{}, {}, language, playlistTitle};
    for (const TrackFile& track : tracks) {
        const QString fileName = smpteTrackFileName(track);
        added.assets.append({urn(track.id), fileName, track.mxf, fileName, QStringLiteral("application/mxf"), fileName});
        // The digest is taken over the MXF bytes, the same bytes that the asset entry above
        // carries as the file's contents.
        added.tracks.append({urn(track.id), digest(track.mxf)});
    }
    return added;
}

}  // namespace dcp
