/*
 * Builds the window's texts from package summaries and job outcomes. inWindowTerms rewrites the
 * library's command-line hints into the names of the window's fields, and warningsText runs it
 * over each warning. packageLine describes a package from its summary, while informativeText and
 * detailedText build the completion box's two texts from the job as the window gave it and the
 * outcome the runner reported. The job's dcpDir and vfDir choose which lines appear: a package
 * folder without a version file folder means the package itself was updated.
 */
#include "jobTexts.h"

#include "dcp/package.h"
#include "dcp/subtitled.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace jobTexts {

namespace {

// Appended where a field lives in the More options panel.
const QString moreOptions = QStringLiteral("under More options");

QString absolute(const QString& folder)
{
    // Resolves against the current folder; the folder need not exist.
    return QFileInfo(folder).absoluteFilePath();
}

// "0:01:30" for a composition of 90 seconds.
QString durationText(const dcp::CompositionSummary& composition)
{
    const core::EditRate& rate = composition.editRate;
    // Integer division truncates: 2160 edit units at 24/1 give 2160 * 1 / 24 = 90 seconds. A
    // numerator of zero or below gives 0:00:00 rather than dividing by it.
    const qint64 seconds = rate.numerator > 0 ? composition.duration * rate.denominator / rate.numerator : 0;
    // Hours are unpadded, minutes and seconds padded to two digits: 3725 seconds give "1:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    // Only 1 takes the singular, so 0 reads "0 reels".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// The languages of the subtitled compositions that earlier runs added, each once.
QString subtitlesPresent(const dcp::Summary& summary)
{
    QStringList present;
    for (const dcp::CompositionSummary& composition : summary.compositions) {
        // Compositions without subtitling are the package's originals and are skipped here.
        if (!composition.subtitling)
            continue;
        const dcp::Subtitling& subtitling = *composition.subtitling;
        // An empty language shows as "?".
        const QString language = subtitling.language.isEmpty() ? QStringLiteral("?") : subtitling.language;
        present << (subtitling.kind == core::TrackKind::closedCaptions
                        ? language + QStringLiteral(" (closed captions)")
                        : language);
    }
    // Two compositions with the same language and kind are named once; subtitles and closed
    // captions in one language stay as two entries.
    present.removeDuplicates();
    return present.isEmpty() ? QStringLiteral("no subtitles yet")
                             : QStringLiteral("subtitles present: ") + present.join(QStringLiteral(", "));
}

QString compositionText(const dcp::CompositionSummary& composition)
{
    // For example: "Title", 2 reels, 0:01:30, not encrypted.
    return QStringLiteral("\"%1\", %2, %3, %4")
        .arg(composition.title, counted(composition.reels, QStringLiteral("reel"), QStringLiteral("reels")),
             durationText(composition),
             composition.encrypted ? QStringLiteral("encrypted") : QStringLiteral("not encrypted"));
}

}  // namespace

QString inWindowTerms(const QString& message)
{
    QString text = message;
    // Each replacement needs the exact phrase; a message worded differently passes unchanged.
    text.replace(QStringLiteral("choose one by its Id (--cpl ID)"),
                 QStringLiteral("choose one in the \"Composition\" field ") + moreOptions);
    text.replace(QStringLiteral("run the job with --replace (window: \"Replace an earlier subtitle of this language\")"),
                 QStringLiteral("tick \"Replace an earlier subtitle of this language\""));
    text.replace(QStringLiteral("(kestrane-cli --vf)"),
                 QStringLiteral("(the \"Version file folder\" field ") + moreOptions + QLatin1Char(')'));
    static const QRegularExpression standard(QStringLiteral("\\(--standard (\\w+)\\)"));
    // The search restarts from the top after each replacement because the text's length changes;
    // the replacement holds no "(--standard", so the loop ends. "(--standard smpte)" becomes
    // ("SMPTE" in the standard list at the top), upper-cased to match the list's items.
    for (QRegularExpressionMatch match = standard.match(text); match.hasMatch(); match = standard.match(text))
        text.replace(match.capturedStart(), match.capturedLength(),
                     QStringLiteral("(\"%1\" in the standard list at the top)").arg(match.captured(1).toUpper()));
    static const QRegularExpression sourceRate(QStringLiteral("\\(--source-rate ([^)]+)\\)"));
    // The rate is everything up to the next closing parenthesis.
    for (QRegularExpressionMatch match = sourceRate.match(text); match.hasMatch(); match = sourceRate.match(text))
        text.replace(match.capturedStart(), match.capturedLength(),
                     QStringLiteral("(\"%1\" in the \"Source rate\" field %2)").arg(match.captured(1), moreOptions));
    return text;
}

QString packageLine(const dcp::Summary& summary)
{
    // Only compositions without subtitling count as choices.
    QVector<dcp::CompositionSummary> originals;
    for (const dcp::CompositionSummary& composition : summary.compositions)
        if (!composition.subtitling)
            originals << composition;
    const QString standard = dcp::urisOf(summary.standard).name;
    // Exactly one original is described in full; none or several are only counted, as in "0
    // compositions to choose from under More options".
    const QString held = originals.size() == 1
                             ? compositionText(originals.first())
                             : QStringLiteral("%1 to choose from %2")
                                   .arg(counted(originals.size(), QStringLiteral("composition"),
                                                QStringLiteral("compositions")),
                                        moreOptions);
    // Joins the standard's name from dcp::urisOf, the composition part and the subtitle languages
    // with a colon and a semicolon.
    return QStringLiteral("%1 package: %2; %3").arg(standard, held, subtitlesPresent(summary));
}

QString informativeText(const handler::Job& job, const JobOutcome& outcome)
{
    // A heading line followed by an empty line.
    QStringList lines{QStringLiteral("Click Show Details for more information."), QString()};
    const int warnings = outcome.warnings.size();
    lines << (warnings == 0 ? QStringLiteral("No warnings.")
                            : counted(warnings, QStringLiteral("warning"), QStringLiteral("warnings")) +
                                  QStringLiteral(": see the details."));
    // A package folder with no version file folder means the package itself was changed.
    const bool updated = !job.dcpDir.isEmpty() && job.vfDir.isEmpty();
    if (updated)
        lines << QStringLiteral("The package \"%1\" was updated; its new composition is \"%2\".")
                     .arg(absolute(job.dcpDir), outcome.composition);
    else if (!job.vfDir.isEmpty())
        lines << QStringLiteral("The version file in \"%1\" adds the composition \"%2\" to the package \"%3\", "
                                "which is unchanged.")
                     .arg(absolute(job.vfDir), outcome.composition, absolute(job.dcpDir));
    // The window asks for this text only for jobs that ended without an error, so a Cancel here
    // came too late to stop the job.
    if (outcome.cancelAsked)
        lines << (updated ? QStringLiteral("Cancel came after the package was updated: the job went on to its end.")
                          : QStringLiteral("Cancel came after the last point where the job could stop: it went on "
                                           "to its end."));
    return lines.join(QLatin1Char('\n'));
}

QString detailedText(const handler::Job& job, const JobOutcome& outcome)
{
    // The subtitle folder is the subtitle Id inside the absolute output folder.
    const QString subtitleFolder = QDir(outcome.outputFolder).filePath(outcome.subtitleId);
    QString details = QStringLiteral("Subtitle Output: ") + subtitleFolder + QLatin1Char('\n');
    for (const QString& line : outcome.timing)
        details += line + QLatin1Char('\n');
    // The same test as the update case in informativeText.
    if (!job.dcpDir.isEmpty() && job.vfDir.isEmpty())
        details += QStringLiteral("Backups of the packing list and asset map: ") + subtitleFolder + QLatin1Char('\n');
    // An empty line sets the warnings apart from the lines above.
    if (!outcome.warnings.isEmpty())
        details += QLatin1Char('\n') + warningsText(outcome.warnings);
    return details;
}

QString warningsText(const QStringList& warnings)
{
    QStringList shown;
    for (const QString& warning : warnings)
        shown << inWindowTerms(warning);
    return QStringLiteral("Warnings:\n") + shown.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace jobTexts
