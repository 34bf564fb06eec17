#include "handler/handler.h"

#include "handler/cinemaInput.h"

#include "dcp/check.h"
#include "dcp/dcpmod.h"
#include "dcp/stage.h"
#include "dcp/smpteTracks.h"
#include "dcp/versionFile.h"
#include "core/files.h"
#include "fcp/finalCutPro.h"
#include "dcp/lock.h"
#include "subtitle/deliveryChecks.h"
#include "srt/srt.h"
#include "ass/ass.h"
#include "ttml/ttml.h"
#include "vtt/vtt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace handler {

using core::fail;

namespace {

void checkSize(const QString& size)
{
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    bool ok = whole.match(size).hasMatch();
    const qulonglong value = ok ? size.toULongLong(&ok) : 0;
    if (!ok || value == 0)
        fail(QStringLiteral("size \"%1\" is not a positive whole number").arg(size));
}

// The job's own texts that the documents carry as they are.
void checkWritable(const QString& field, const QString& text)
{
    const int c = core::unwritable(text);
    if (c >= 0)
        fail(QStringLiteral("the %1 \"%2\" holds the %3, which an XML document cannot carry")
                 .arg(field, text, core::characterName(c)));
}

QString orDefault(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Whether the job's input is a cinema subtitle: reels, a package's, or a
// document or track file of either standard.
bool cinemaInput(const Job& job)
{
    return !job.reels.isEmpty() || !job.fromDcp.isEmpty() || job.type == InputType::interop || job.type == InputType::smpte ||
           job.type == InputType::mxf;
}

// The first bytes of a TrueType ("\0\1\0\0", or "true" from older Macs) or
// OpenType ("OTTO") font; the subtitle document can load no other kind.
void checkFontType(const QString& path, const QByteArray& font)
{
    const QByteArray tag = font.left(4);
    if (tag == QByteArray("\0\1\0\0", 4) || tag == "true" || tag == "OTTO")
        return;
    const QString seen = tag.size() < 4 ? QStringLiteral("it holds only %1 bytes").arg(font.size())
                                        : QStringLiteral("it begins with the bytes %1").arg(
                                              QString::fromLatin1(tag.toHex(' ').toUpper()));
    fail(QStringLiteral("the font file \"%1\" is not a TrueType or OpenType font: %2; expected it to begin with the "
                        "bytes 00 01 00 00, \"true\" or \"OTTO\"")
             .arg(path, seen));
}

QString smpteNeedsFont()
{
    return QStringLiteral("an SMPTE subtitle needs a font, which its track file carries: choose a font file");
}

// Cinema servers are known to refuse fonts larger than this.
constexpr qint64 largestFont = 640 * 1024;

QString fontSizeWarning(const QString& path, const QByteArray& font)
{
    if (font.size() <= largestFont)
        return QString();
    return QStringLiteral("the font file \"%1\" is %2 KiB; some cinema servers refuse fonts larger than "
                          "640 KiB")
        .arg(path)
        .arg((font.size() + 1023) / 1024);
}

// The font that a cinema subtitle input loads becomes the job's when the job
// names none, checked as the job's would be. An SMPTE subtitle needs one.
void adoptInputFont(const Job& job, Completed& completed, const core::Reading& reading, core::Reporter& reporter)
{
    if (job.font.isEmpty() && !reading.font.isEmpty()) {
        checkFontType(reading.fontName, reading.font);
        const QString sizeWarning = fontSizeWarning(reading.fontName, reading.font);
        if (!sizeWarning.isEmpty())
            reporter.warning(sizeWarning);
        completed.font = reading.font;
        completed.style.font = portableName(reading.fontName);
        reporter.progress(QStringLiteral("Font: %1, which the input loads").arg(reading.fontName));
    }
    if (job.standard == Standard::smpte && completed.font.isEmpty())
        fail(smpteNeedsFont());
}

// The documents of a package's reels, when it has several; a package of one
// reel takes the whole film's document.
QVector<subtitle::Subtitle> reelSubtitles(const Completed& completed, const QVector<core::SubtitleTable>& cues,
                                          core::Reporter& reporter)
{
    QVector<subtitle::Subtitle> reels;
    if (cues.size() < 2)
        return reels;
    for (int i = 0; i < cues.size(); ++i) {
        reels.append(subtitle::interop(completed.style, cues[i], completed.font, i + 1));
        reporter.progress(QStringLiteral("Reel %1 of %2: %3 %4 in %5/subtitle.xml")
                              .arg(i + 1)
                              .arg(cues.size())
                              .arg(cues[i].size())
                              .arg(cues[i].size() == 1 ? QStringLiteral("cue") : QStringLiteral("cues"), reels.last().id));
    }
    return reels;
}

// An SMPTE subtitle carries its font inside its track file, names its film,
// and counts frames.
void completeSmpte(const Job& job, Completed& completed)
{
    if (job.font.isEmpty() && !cinemaInput(job))
        fail(smpteNeedsFont());
    if (completed.style.title.isEmpty())
        completed.style.title = QFileInfo(job.file).completeBaseName();
    completed.frameRate = core::frameRate(job.frameRate);
}

// The job's language, recognised once. Whatever labels a package's track or
// an SMPTE document must be a language that players know; an Interop document
// of its own may carry any text, and carries a language it does not know as typed.
void completeLanguage(const Job& job, Completed& completed)
{
    const core::Language& named = completed.language = core::resolveLanguage(job.language);
    const bool labelsPackage = !job.dcpDir.isEmpty();
    if (named.given() && !named.recognised()) {
        if (labelsPackage || job.standard == Standard::smpte)
            fail(core::unrecognisedLanguage(job.language));
        completed.warnings << QStringLiteral("the language \"%1\" is not recognised; the subtitle document "
                                             "carries it as typed")
                                  .arg(job.language);
    }
    if (!named.given() && labelsPackage)
        completed.warnings << QStringLiteral("no language given; the track added to the package is labelled "
                                             "\"en\"");
    completed.style.language = named.recognised() ? named.tag : job.language;
}

// The lock of the job's package, taken before the package is read: an
// update changes it, a version file only reads it.
dcp::Lock lockPackage(const Job& job, core::Reporter& reporter)
{
    const dcp::LockMode mode = job.vfDir.isEmpty() ? dcp::LockMode::exclusive : dcp::LockMode::shared;
    return dcp::lockPackage(job.dcpDir, mode, {job.lockWait, job.cancelled}, reporter);
}

// The package check for the job, under its lock: of the package itself, or
// of the package that its version file leaves unchanged.
dcp::Plan checkPackage(const Job& job, const Completed& completed, dcp::Standard standard,
                          const dcp::Lock& lock, core::Reporter& reporter)
{
    const dcp::Choice choice{standard, job.cpl, completed.language.tagOrEnglish(), job.replace};
    if (job.vfDir.isEmpty()) {
        // What interrupted earlier updates left beside the package goes first, under the exclusive lock.
        if (!job.dcpDir.isEmpty() && QFileInfo(job.dcpDir).isDir())
            dcp::clearInterruptedUpdates(job.dcpDir, lock, reporter);
        return dcp::inspect(job.s_or_cc, job.dcpDir, completed.outputDir, reporter, choice);
    }
    const dcp::Plan plan =
        dcp::inspect(job.s_or_cc, job.dcpDir, completed.outputDir, reporter, choice, dcp::Target::versionFile);
    dcp::checkVersionFile(plan, job.vfDir, completed.outputDir, reporter);
    return plan;
}

// Called before each reel's files are written: where the job is, and a safe point.
std::function<void(int, int)> reelSteps(const Job& job, core::Reporter& reporter)
{
    return [&job, &reporter](int reel, int reels) {
        core::stopIfCancelled(job.cancelled, QStringLiteral("between the reels' subtitles"));
        reporter.step(QStringLiteral("Writing reel %1 of %2").arg(reel).arg(reels), reel - 1, reels);
    };
}

// The last safe point before the first file is written.
void stopBeforeWriting(const Job& job)
{
    core::stopIfCancelled(job.cancelled, QStringLiteral("before the subtitle was written"));
}

// Adds the new tracks to the checked package, or writes the version file that
// adds them. A job cancelled before the package changed takes its subtitle
// folder back out of the output folder, so that nothing is left changed.
void addToPackage(const Job& job, const dcp::Plan& plan, const dcp::NewTracks& added,
                  const QString& subtitleFolder, core::Reporter& reporter)
{
    try {
        if (job.vfDir.isEmpty()) {
            core::stopIfCancelled(job.cancelled, QStringLiteral("before the package was changed"));
            dcp::main(plan, added, subtitleFolder, reporter, job.cancelled);
        } else {
            core::stopIfCancelled(job.cancelled, QStringLiteral("before the version file was written"));
            reporter.step(QStringLiteral("Writing the version file"), 0, 0);
            dcp::writeVersionFile(plan, added, job.vfDir, reporter);
        }
    } catch (const core::Cancelled&) {
        QDir(subtitleFolder).removeRecursively();
        throw;
    }
}

void reportCreated(const QString& subtitleId, core::Reporter& reporter)
{
    reporter.progress(QStringLiteral("Subtitle has been created!"));
    reporter.progress(QStringLiteral("Filename is: ") + subtitleId);
    reporter.progress(QString());
}

// Writes the SMPTE subtitle folder of the cues; returns its identifier.
// Refuses, naming it, a cue later than an SMPTE document's time codes can
// write: the folder holds the whole input.
QString writeSmpte(const Job& job, const Completed& completed, core::Reading& reading, core::Reporter& reporter)
{
    retime(reading, completed.retiming, completed.frameRate, job.file, reporter);
    const core::SubtitleTable& cues = reading.cues;
    if (core::smpteFrame(reading.latest.ticks, completed.frameRate) >= core::smpteFrameEnd(completed.frameRate))
        fail(reading.latest.what + QStringLiteral("; ") + core::smpteTimesHeld(completed.frameRate));
    for (const QString& warning : subtitle::deliveryWarnings(cues, completed.frameRate, job.language))
        reporter.warning(warning);
    const dcp::TrackFile trackFile = dcp::buildTrackFile(
        completed.style, cues, completed.frameRate, completed.language.tagOrEnglish(), completed.font);
    stopBeforeWriting(job);
    dcp::writeTrackFolder(completed.outputDir, trackFile);
    return trackFile.id;
}

// Moves the cues onto the picture of a package at `rate`.
void retimeFor(const core::EditRate& rate, const Job& job, const Completed& completed, core::Reading& reading,
               core::Reporter& reporter)
{
    retime(reading, completed.retiming, rate, job.file, reporter);
}

// The package's edit rate, which its subtitle takes; a frame rate the job
// names must be the same.
core::EditRate packageRate(const Job& job, const Completed& completed, const dcp::Plan& plan)
{
    const core::EditRate rate = plan.reels.first().editRate;
    if (!job.frameRate.isEmpty() && !rate.sameAs(completed.frameRate))
        fail(QStringLiteral("the frame rate \"%1\" is not the edit rate \"%2\" of the package \"%3\"; leave the frame "
                            "rate out to take the package's")
                 .arg(job.frameRate, rate.text(), job.dcpDir));
    return rate;
}

// Adds an SMPTE subtitle to the job's package (or its version file), one
// track file per reel, after writing them into the subtitle folder; returns
// the folder's identifier.
QString addSmpteToPackage(const Job& job, const Completed& completed, core::Reading& reading,
                          core::Reporter& reporter)
{
    const dcp::Lock lock = lockPackage(job, reporter);
    const dcp::Plan plan = checkPackage(job, completed, dcp::Standard::smpte, lock, reporter);
    const core::EditRate rate = packageRate(job, completed, plan);
    retimeFor(rate, job, completed, reading, reporter);
    const core::SubtitleTable& cues = reading.cues;
    for (const QString& warning : subtitle::deliveryWarnings(cues, rate, job.language))
        reporter.warning(warning);
    const QVector<core::SubtitleTable> reels = dcp::cuesByReel(plan, cues, reporter);
    const QVector<dcp::TrackFile> tracks =
        dcp::smpteTracks(plan, completed.style, reels, completed.language.tagOrEnglish(), completed.font);
    for (int i = 0; i < tracks.size(); ++i)
        reporter.progress(QStringLiteral("Reel %1 of %2: %3 %4 in %5")
                              .arg(i + 1)
                              .arg(tracks.size())
                              .arg(reels[i].size())
                              .arg(reels[i].size() == 1 ? QStringLiteral("cue") : QStringLiteral("cues"),
                                   dcp::smpteTrackFileName(tracks[i])));
    stopBeforeWriting(job);
    const QString subtitleFolder = dcp::writeSmpteFolder(completed.outputDir, tracks, reelSteps(job, reporter));
    addToPackage(job, plan, dcp::newTracks(tracks, completed.language.tagOrEnglish(), job.playlistTitle),
                 subtitleFolder, reporter);
    return QFileInfo(subtitleFolder).fileName();
}

}  // namespace

QString hexColor(const QString& color)
{
    if (color.isEmpty() || color == QLatin1String("white") || color == QLatin1String("White"))
        return QStringLiteral("FFFFFFFF");
    if (color == QLatin1String("yellow") || color == QLatin1String("Yellow"))
        return QStringLiteral("FFFFFF00");
    if (color == QLatin1String("black") || color == QLatin1String("Black"))
        return QStringLiteral("FF000000");
    static const QRegularExpression argb(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (argb.match(color).hasMatch())
        return color.toUpper();
    fail(QStringLiteral("the colour \"%1\" is not recognised: use white, White, yellow, Yellow, black, Black "
                        "or eight hexadecimal digits, alpha first (such as FFFFFF00)")
             .arg(color));
}

std::optional<InputType> typeOf(const QString& file)
{
    return core::inputKindOf(file);
}

QString portableName(const QString& fileName)
{
    QString name;
    for (const uint c : fileName.toUcs4()) {
        const bool portable = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                              c == '_' || c == '-';
        name += portable ? QChar(c) : QLatin1Char('_');
    }
    return name;
}

Completed complete(const Job& job)
{
    Completed completed;
    subtitle::Style& style = completed.style;
    style.color = hexColor(job.color);
    style.size = orDefault(job.size, QStringLiteral("40"));
    style.position = orDefault(job.position, QStringLiteral("9.0"));
    checkSize(style.size);
    style.title = job.title;
    style.font = portableName(job.font.mid(job.font.lastIndexOf(QLatin1Char('/')) + 1));
    checkWritable(QStringLiteral("title"), style.title);
    checkWritable(QStringLiteral("language"), job.language);
    checkWritable(QStringLiteral("position"), style.position);
    checkWritable(QStringLiteral("playlist title"), job.playlistTitle);
    const QString separation = orDefault(job.separation, QStringLiteral("5.5"));
    style.upperPosition = subtitle::upperPosition(style.position, separation);
    subtitle::checkOnScreen(style.position, separation);
    completeLanguage(job, completed);
    completed.retiming = readRetiming(job.sourceRate, job.offset,
                                      job.type == InputType::finalCutPro && !cinemaInput(job));

    if (!job.vfDir.isEmpty() && job.dcpDir.isEmpty())
        fail(QStringLiteral("the version file \"%1\" needs the package it adds the subtitle to; name the package "
                            "folder too")
                 .arg(job.vfDir));
    if (job.replace && !job.vfDir.isEmpty())
        fail(QStringLiteral("the version file \"%1\" leaves the package unchanged and so replaces nothing in it; "
                            "leave out the replacing, or add the subtitle to the package itself")
                 .arg(job.vfDir));

    if (job.standard == Standard::smpte)
        completeSmpte(job, completed);
    completed.outputDir = orDefault(job.output, QStringLiteral("."));
    if (!QFileInfo(completed.outputDir).isDir())
        fail(QStringLiteral("the output folder \"%1\" does not exist").arg(job.output));
    // The copy sits beside the document and must not take its place.
    if (style.font == QLatin1String("subtitle.xml"))
        fail(QStringLiteral("the font file \"%1\" cannot be called subtitle.xml, the name of the subtitle document")
                 .arg(job.font));
    if (job.font.isEmpty())
        return completed;
    completed.font = core::readFont(job.font);
    checkFontType(job.font, completed.font);
    const QString sizeWarning = fontSizeWarning(job.font, completed.font);
    if (!sizeWarning.isEmpty())
        completed.warnings << sizeWarning;
    return completed;
}

// Each kind's reader.
core::Reading readInput(const Job& job, core::Reporter& reporter)
{
    if (!job.fromDcp.isEmpty()) {
        const dcp::Lock lock =
            dcp::lockPackage(job.fromDcp, dcp::LockMode::shared, {job.lockWait, job.cancelled}, reporter);
        return readPackageSubtitles(job.fromDcp, job.fromCpl);
    }
    if (!job.reels.isEmpty())
        return readCinema(job.reels);
    switch (job.type) {
    case InputType::srt:
        return srt::main(job.file, job.encoding);
    case InputType::finalCutPro:
        return fcp::finalCut(job.file);
    case InputType::webVtt:
        return vtt::main(job.file, job.encoding);
    case InputType::subStationAlpha:
        return ass::main(job.file, job.encoding);
    case InputType::ttml:
        return ttml::main(job.file);
    case InputType::interop:
    case InputType::smpte:
    case InputType::mxf:
        return readCinema({job.file});
    }
    Q_UNREACHABLE();
}

QString main(const Job& job, core::Reporter& reporter)
{
    reporter.clear();
    Completed completed = complete(job);
    const bool cinema = cinemaInput(job);

    reporter.clear();
    reporter.progress(QStringLiteral("Entering %1 Mode...")
                          .arg(job.fromDcp.isEmpty() ? core::rowOf(job.type).mode : QStringLiteral("DCP")));
    reporter.progress(QString());
    reporter.progress(QStringLiteral("Input: ") + job.file);
    reporter.progress(QStringLiteral("Output: ") + job.output);
    reporter.progress(QStringLiteral("Title: ") + job.title);
    reporter.progress(QStringLiteral("language: ") + job.language);

    for (const QString& warning : completed.warnings)
        reporter.warning(warning);
    reporter.step(QStringLiteral("Reading ") + job.file, 0, 0);
    core::Reading reading = readInput(job, reporter);
    const int cues = int(reading.cues.size());
    reporter.step(QStringLiteral("Read %1 %2").arg(cues).arg(cues == 1 ? QStringLiteral("cue") : QStringLiteral("cues")),
                  1, 1);
    for (const QString& warning : reading.warnings)
        reporter.warning(warning);
    if (cinema)
        adoptInputFont(job, completed, reading, reporter);
    if (job.standard == Standard::smpte) {
        const QString subtitleId = job.dcpDir.isEmpty() ? writeSmpte(job, completed, reading, reporter)
                                                        : addSmpteToPackage(job, completed, reading, reporter);
        reportCreated(subtitleId, reporter);
        return subtitleId;
    }
    // The package is checked completely before the subtitle folder exists, so
    // a package that cannot take the subtitle leaves nothing written.
    dcp::Lock lock;
    std::optional<dcp::Plan> plan;
    QVector<subtitle::Subtitle> reels;  // a package of several reels gets one document per reel
    if (!job.dcpDir.isEmpty()) {
        lock = lockPackage(job, reporter);
        plan = checkPackage(job, completed, dcp::Standard::interop, lock, reporter);
        retimeFor(plan->reels.first().editRate, job, completed, reading, reporter);
        reels = reelSubtitles(completed, dcp::cuesByReel(*plan, reading.cues, reporter), reporter);
    } else {
        retimeFor({24, 1}, job, completed, reading, reporter);  // Interop documents count no frames: 24 fps
    }
    // The film's document is printed straight into its file, and kept only for a package of one reel, which takes it.
    stopBeforeWriting(job);
    const subtitle::Subtitle subtitle = subtitle::writeFolder(completed.outputDir, completed.style, reading.cues,
                                                              completed.font, reels, plan && reels.isEmpty(),
                                                              reelSteps(job, reporter));
    const QString subtitleFolder = QDir(completed.outputDir).filePath(subtitle.id);
    if (plan) {
        const dcp::Addition addition{reels.isEmpty() ? QVector<subtitle::Subtitle>{subtitle} : reels,
                                        completed.language.tagOrEnglish(), job.playlistTitle};
        addToPackage(job, *plan, dcp::newTracks(addition), subtitleFolder, reporter);
    }

    reportCreated(subtitle.id, reporter);
    return subtitle.id;
}

dcp::Summary packageSummary(const QString& dcpDir, std::chrono::milliseconds lockWait, core::Reporter& reporter)
{
    const dcp::Lock lock = dcp::lockPackage(dcpDir, dcp::LockMode::shared, {lockWait, {}}, reporter);
    return dcp::summarize(dcpDir);
}

}  // namespace handler
