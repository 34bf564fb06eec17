/*
 * Finishes reading cinema subtitle documents: a single file gets the font its Interop document
 * loads when that font lies beside it, and several reels are joined into one timeline. joinReels
 * shifts each reel's cues by the lengths of the reels before it, gathers their warnings, keeps the
 * first font found and tracks which cue ends latest in the joined time.
 */
#include "cinema/cinema.h"

#include "cinema/document.h"

#include "core/files.h"

#include <QDir>
#include <QFileInfo>

namespace cinema {

namespace {

// The font file an Interop document's LoadFont names, read when it lies beside the document.
void readFontBeside(const QString& path, const QString& uri, core::Reading& reading)
{
    // An empty URI loads nothing, and one holding a colon, such as one with a scheme, is not
    // looked for beside the document.
    if (uri.isEmpty() || uri.contains(QLatin1Char(':')))
        return;
    // The URI is taken relative to the document's own directory.
    const QString fontPath = QFileInfo(path).dir().filePath(uri);
    if (!QFileInfo(fontPath).isFile()) {
        reading.warnings << QStringLiteral("%1: the font \"%2\" that it loads is not beside it; the job's font is "
                                           "used")
                                .arg(path, uri);
        return;
    }
    reading.font = core::readFont(fontPath);
    reading.fontName = QFileInfo(fontPath).fileName();
}

}  // namespace

core::Reading readFile(const QString& path)
{
    Document document = readDocumentFile(path);
    readFontBeside(path, document.fontUri, document.reading);
    return std::move(document.reading);
}

core::Reading joinReels(QVector<Reel> reels)
{
    core::Reading joined;
    qint64 offset = 0;
    for (int i = 0; i < reels.size(); ++i) {
        core::Reading& reading = reels[i].reading;
        for (core::Cue& cue : reading.cues) {
            cue.TimeIn += offset;
            cue.TimeOut += offset;
            // reels is this call's own copy, so its cues can be moved out.
            joined.cues.append(std::move(cue));
        }
        joined.warnings += reading.warnings;
        // >= lets a later reel's cue take over on a tie; a reel whose latest names nothing leaves
        // it unchanged.
        if (offset + reading.latest.ticks >= joined.latest.ticks && !reading.latest.what.isEmpty())
            joined.latest = {offset + reading.latest.ticks,
                             QStringLiteral("%1 (reel %2, from %3)")
                                 .arg(reading.latest.what)
                                 .arg(i + 1)
                                 .arg(core::interopTimeText(offset))};
        if (joined.font.isEmpty()) {
            joined.font = reading.font;
            joined.fontName = reading.fontName;
        }
        qint64 length = reels[i].length;
        // An unknown length is needed only when another reel follows; it is then taken as the
        // reel's latest cue end, so a reel ending at 1000 ticks puts the next reel's cue at 50 at
        // 1050.
        if (length <= 0 && i + 1 < reels.size()) {
            length = reading.latest.ticks;
            joined.warnings << QStringLiteral("%1: reel %2's length is not known; it is taken to end with its last "
                                              "cue, at %3")
                                   .arg(reels[i].name)
                                   .arg(i + 1)
                                   .arg(core::interopTimeText(length));
        }
        offset += length;
    }
    return joined;
}

}  // namespace cinema
