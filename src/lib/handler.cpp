#include "handler.h"

#include "dcpmod.h"
#include "files.h"
#include "finalCutPro.h"
#include "srt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace handler {

using report::fail;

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
    const int c = report::unwritable(text);
    if (c >= 0)
        fail(QStringLiteral("the %1 \"%2\" holds the %3, which an XML document cannot carry")
                 .arg(field, text, report::characterName(c)));
}

QString orDefault(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

subtitles::Reading read(const Job& job)
{
    return job.type == InputType::finalCutPro ? finalCutPro::finalCut(job.file) : srt::main(job.file, job.encoding);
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

void clear()
{
    // Clearing into a pipe or a log would only write control codes into it.
    if (!isatty(STDOUT_FILENO))
        return;
    std::fflush(stdout);
#ifdef Q_OS_WIN
    const int ignored = std::system("cls");
#else
    const int ignored = std::system("clear");
#endif
    (void)ignored;
}

std::optional<InputType> typeOf(const QString& file)
{
    if (file.contains(QLatin1String(".srt")))
        return InputType::srt;
    if (file.contains(QLatin1String(".xml")))
        return InputType::finalCutPro;
    return std::nullopt;
}

Completed complete(const Job& job)
{
    Completed completed;
    xmlWrite::Style& style = completed.style;
    style.color = hexColor(job.color);
    style.size = orDefault(job.size, QStringLiteral("40"));
    style.position = orDefault(job.position, QStringLiteral("9.0"));
    checkSize(style.size);
    style.title = job.title;
    style.language = job.language;
    style.font = job.font.mid(job.font.lastIndexOf(QLatin1Char('/')) + 1);
    checkWritable(QStringLiteral("title"), style.title);
    checkWritable(QStringLiteral("language"), style.language);
    checkWritable(QStringLiteral("font file name"), style.font);
    checkWritable(QStringLiteral("position"), style.position);
    checkWritable(QStringLiteral("package folder"), job.dcpDir);  // the new playlist's annotation in the packing list
    style.upperPosition =
        xmlWrite::upperPosition(style.position, orDefault(job.separation, QStringLiteral("5.5")));

    completed.outputDir = orDefault(job.output, QStringLiteral("."));
    if (!QFileInfo(completed.outputDir).isDir())
        fail(QStringLiteral("the output folder \"%1\" does not exist").arg(job.output));
    // The copy sits beside the document and must not take its place.
    if (style.font == QLatin1String("subtitle.xml"))
        fail(QStringLiteral("the font file \"%1\" cannot be called subtitle.xml, the name of the subtitle document")
                 .arg(job.font));
    if (!job.font.isEmpty())
        completed.font = files::readFont(job.font);
    return completed;
}

QString main(const Job& job, report::Reporter& reporter)
{
    reporter.clear();
    const Completed completed = complete(job);

    reporter.clear();
    reporter.progress(job.type == InputType::finalCutPro ? QStringLiteral("Entering FinalCut Mode...")
                                                         : QStringLiteral("Entering SRT Mode..."));
    reporter.progress(QString());
    reporter.progress(QStringLiteral("Input: ") + job.file);
    reporter.progress(QStringLiteral("Output: ") + job.output);
    reporter.progress(QStringLiteral("Title: ") + job.title);
    reporter.progress(QStringLiteral("language: ") + job.language);

    const subtitles::Reading reading = read(job);
    for (const QString& warning : reading.warnings)
        reporter.warning(warning);
    const xmlWrite::Subtitle subtitle = xmlWrite::interop(completed.style, reading.cues, completed.font);
    // The package is checked completely before the subtitle folder exists, so
    // a package that cannot take the subtitle leaves nothing written.
    std::optional<dcpmod::Plan> plan;
    if (!job.dcpDir.isEmpty())
        plan = dcpmod::check(job.s_or_cc, job.dcpDir, completed.outputDir, reading.cues, reporter);
    const QString subtitleFolder = xmlWrite::writeFolder(completed.outputDir, subtitle);
    if (plan)
        dcpmod::main(*plan, subtitle, subtitleFolder, job.language, reporter);

    reporter.progress(QStringLiteral("Subtitle has been created!"));
    reporter.progress(QStringLiteral("Filename is: ") + subtitle.id);
    reporter.progress(QString());
    return subtitle.id;
}

}  // namespace handler
