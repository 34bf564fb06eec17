/*
 * Builds a preview of a job without writing the subtitle: preparePreview completes the job as a
 * conversion does, takes the frame size and rate from the package's composition when there is one,
 * reads and retimes the input, then gathers each cue's warnings. The Preview it returns is the
 * only state the other functions share, so it must come first. cueAt finds the cue at a time,
 * frameOf draws it, and writeFrameAt and writeEveryFrame save those frames as PNG files and report
 * each drawn cue's warnings.
 */
#include "handler/preview.h"

#include "core/files.h"
#include "preview/cueChecks.h"
#include "subtitle/style.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>

namespace handler {

using core::fail;

namespace {

// The composition a job subtitles: the one its Id names, else the first
// that no earlier run made.
const dcp::CompositionSummary* compositionOf(const dcp::Summary& summary, const QString& cpl)
{
    // Both Ids lose any "urn:uuid:" prefix, so "urn:uuid:abc" and "abc" name the same composition.
    const QString bare = QString(cpl).remove(QStringLiteral("urn:uuid:"));
    for (const dcp::CompositionSummary& composition : summary.compositions) {
        const bool named = !cpl.isEmpty() && QString(composition.id).remove(QStringLiteral("urn:uuid:")) == bare;
        // With an Id only the composition it names matches; without one the first whose
        // `subtitling` is false wins. Null means no match, which takePackage turns into a failure.
        if (named || (cpl.isEmpty() && !composition.subtitling))
            return &composition;
    }
    return nullptr;
}

// Takes the picture size and edit rate of the job's package.
void takePackage(const Job& job, Preview& preview, core::Reporter& reporter)
{
    const dcp::Summary summary = packageSummary(job.dcpDir, job.lockWait, reporter);
    const dcp::CompositionSummary* composition = compositionOf(summary, job.cpl);
    if (!composition)
        fail(QStringLiteral("the package \"%1\" holds no composition %2 to preview the subtitle on")
                 .arg(job.dcpDir, job.cpl.isEmpty() ? QStringLiteral("without subtitles") : job.cpl));
    // These replace the defaults preparePreview set, so with a package its composition decides
    // both the frame and the rate.
    preview.frame = pictureSize(composition->aspectRatio);
    preview.rate = composition->editRate;
}

// Turns the completed style's texts into the numbers and colour the drawing needs; without font
// bytes it warns and leaves the look's own font.
preview::Look lookOf(const Job& job, const Completed& completed, core::Reporter& reporter)
{
    const subtitle::Style& style = completed.style;
    preview::Look look;
    look.size = subtitle::decimalNumber(QStringLiteral("size"), style.size);
    look.color = preview::colorOf(style.color);
    look.position = subtitle::decimalNumber(QStringLiteral("position"), style.position);
    look.upperPosition = subtitle::decimalNumber(QStringLiteral("upper position"), style.upperPosition);
    // The SMPTE documents written here are of the 2010 namespace, whose positions place the text's box.
    look.anchor = job.standard == Standard::smpte ? preview::Anchor::box : preview::Anchor::baseline;
    if (completed.font.isEmpty())
        reporter.warning(QStringLiteral("no font chosen: the preview draws a default sans serif font, and each "
                                        "server draws its own"));
    else
        look.font = preview::loadFont(completed.font, job.font);
    return look;
}

// Encodes the image as PNG in memory, so core::writeFile writes each file in one call.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Cues are numbered from 1 with their start time, as "cue 3 (00:01:02,500): ...".
void reportWarnings(const Preview& preview, int index, core::Reporter& reporter)
{
    for (const QString& warning : preview.warnings[index])
        reporter.warning(QStringLiteral("cue %1 (%2): %3")
                             .arg(index + 1)
                             .arg(core::srtTimeText(preview.cues[index].TimeIn), warning));
}

}  // namespace

QSize pictureSize(const QString& aspect)
{
    // "1.85" splits into one number, taken as the ratio; "1998 1080" into two, whose quotient is
    // the ratio.
    const QStringList numbers = aspect.simplified().split(QLatin1Char(' '));
    bool ok = false;
    double ratio = numbers.first().toDouble(&ok);
    if (ok && numbers.size() == 2) {
        const double height = numbers.last().toDouble(&ok);
        ratio = ok && height > 0 ? ratio / height : 0;
    }
    // Unreadable numbers, more than two of them, a zero height or a ratio outside 0.5 to 10 all
    // give flat2k.
    if (!ok || numbers.size() > 2 || !(ratio > 0.5 && ratio < 10))
        return preview::flat2k;
    // Up to the container's 2048/1080 (about 1.896) the height is full, so 1.85 gives 1998 x 1080;
    // wider pictures keep width 2048, so 2.39 gives 2048 x 857.
    if (ratio <= 2048.0 / 1080)
        return QSize(qRound(1080 * ratio), 1080);
    return QSize(2048, qRound(2048 / ratio));
}

qint64 previewTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3}):([0-5]?\\d):([0-5]?\\d)(?:[,.](\\d{1,3}))?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        fail(QStringLiteral("the time \"%1\" is not a time such as 00:01:02,500 (hours, minutes, seconds and "
                            "milliseconds)")
                 .arg(text));
    // Fraction digits are padded on the right: "0:01:02,5" is 62 s and 500 ms, 62500 ms; no
    // fraction pads "" to "000".
    const qint64 milliseconds =
        ((match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 60 + match.captured(3).toLongLong()) *
            1000 +
        match.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong();
    // Multiplying before dividing keeps the milliseconds from being cut off before they become
    // ticks.
    return milliseconds * core::ticksPerSecond / 1000;
}

Preview preparePreview(const Job& job, core::Reporter& reporter)
{
    // Completing first makes a bad field fail before the package or the input is read.
    const Completed completed = complete(job);
    for (const QString& warning : completed.warnings)
        reporter.warning(warning);
    Preview preview;
    // Without a package, SMPTE previews at the job's frame rate and Interop at 24 fps; takePackage
    // overrides this.
    preview.rate = job.standard == Standard::smpte ? completed.frameRate : core::EditRate{24, 1};
    if (!job.dcpDir.isEmpty())
        takePackage(job, preview, reporter);
    preview.look = lookOf(job, completed, reporter);
    core::Reading reading = readInput(job, reporter);
    for (const QString& warning : reading.warnings)
        reporter.warning(warning);
    // The cues move onto preview.rate, the rate the warnings below are checked at.
    retime(reading, completed.retiming, preview.rate, job.file, reporter);
    preview.cues = reading.cues;
    // Appended in cue order, so warnings[i] belongs to cues[i]; each check sees the whole table.
    for (int i = 0; i < preview.cues.size(); ++i)
        preview.warnings.append(preview::cueWarnings(preview.cues, i, preview.rate, preview.look, preview.frame));
    return preview;
}

int cueAt(const Preview& preview, qint64 ticks)
{
    // Start inclusive, end exclusive: at a cue's TimeOut it no longer shows, and of overlapping
    // cues the lower index wins.
    for (int i = 0; i < preview.cues.size(); ++i)
        if (preview.cues[i].TimeIn <= ticks && ticks < preview.cues[i].TimeOut)
            return i;
    return -1;
}

QImage frameOf(const Preview& preview, int index)
{
    return preview::draw(index < 0 ? nullptr : &preview.cues[index], preview.look, preview.frame);
}

void writeFrameAt(const Preview& preview, qint64 ticks, const QString& path, core::Reporter& reporter)
{
    const int index = cueAt(preview, ticks);
    // The empty frame is still written after this warning; cue warnings and progress follow only
    // for a drawn cue.
    if (index < 0)
        reporter.warning(QStringLiteral("no cue shows at %1: the frame in \"%2\" is empty")
                             .arg(core::srtTimeText(ticks), path));
    core::writeFile(path, pngOf(frameOf(preview, index)));
    if (index >= 0)
        reportWarnings(preview, index, reporter);
    if (index >= 0)
        reporter.progress(QStringLiteral("Cue %1 (%2 --> %3) drawn on %4 x %5 into %6")
                              .arg(index + 1)
                              .arg(core::srtTimeText(preview.cues[index].TimeIn),
                                   core::srtTimeText(preview.cues[index].TimeOut))
                              .arg(preview.frame.width())
                              .arg(preview.frame.height())
                              .arg(path));
}

int writeEveryFrame(const Preview& preview, const QString& folder, core::Reporter& reporter)
{
    // Parents are made too; a failure throws before any image is written.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("the folder \"%1\" cannot be made for the preview's images").arg(folder));
    const QDir dir(folder);
    // At least four digits, more when the count needs them: 12345 cues give 00001.png to
    // 12345.png, so names sort in cue order.
    const int digits = std::max(4, int(QString::number(preview.cues.size()).size()));
    for (int i = 0; i < preview.cues.size(); ++i) {
        core::writeFile(dir.filePath(QStringLiteral("%1.png").arg(i + 1, digits, 10, QLatin1Char('0'))),
                        pngOf(frameOf(preview, i)));
        reportWarnings(preview, i, reporter);
    }
    reporter.progress(QStringLiteral("%1 cues drawn on %2 x %3 into %4")
                          .arg(preview.cues.size())
                          .arg(preview.frame.width())
                          .arg(preview.frame.height())
                          .arg(folder));
    return preview.cues.size();
}

}  // namespace handler
