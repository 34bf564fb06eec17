#include "subtitle/smpteSubtitle.h"

#include "core/files.h"
#include "mxf/trackFile.h"
#include "core/timeText.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace subtitle {

using core::fail;

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString timeOf(const core::Cue& cue, const subtitle::EditRate& rate)
{
    return subtitle::smpteTimeAt(cue.TimeIn, rate);
}

// "N of M cues ...; the first at ..." for the cues that `breaks` the rule.
template <typename Breaks>
QString ruleWarning(const core::SubtitleTable& cues, const subtitle::EditRate& rate, const QString& rule,
                    Breaks breaks)
{
    int count = 0;
    int first = -1;
    for (int i = 0; i < cues.size(); ++i) {
        if (breaks(i)) {
            if (first < 0)
                first = i;
            ++count;
        }
    }
    if (count == 0)
        return QString();
    return QStringLiteral("%1 of %2 cues %3 (the first at %4), which SMPTE deliveries often refuse")
        .arg(count)
        .arg(cues.size())
        .arg(rule, timeOf(cues[first], rate));
}

// Refuses a reel whose cues reach a time its time codes cannot write.
void checkTimes(const core::SubtitleTable& cues, const subtitle::EditRate& rate, int number)
{
    const auto reach = [](const core::Cue& cue) { return std::max(cue.TimeIn, cue.TimeOut); };
    const auto latest = std::max_element(cues.begin(), cues.end(),
                                         [&](const core::Cue& a, const core::Cue& b) { return reach(a) < reach(b); });
    if (latest == cues.end() || subtitle::smpteFrame(reach(*latest), rate) < frameEnd(rate))
        return;
    fail(QStringLiteral("reel %1: the cue \"%2\" reaches %3; %4")
             .arg(QString::number(number), core::textsOf(latest->lines).join(QStringLiteral(" / ")),
                  subtitle::smpteTimeAt(reach(*latest), rate), timesHeld(rate)));
}

}  // namespace

qint64 frameEnd(const subtitle::EditRate& rate)
{
    return 30 * 3600 * rate.timeCodeRate();
}

QString timesHeld(const subtitle::EditRate& rate)
{
    return QStringLiteral("an SMPTE document holds times up to ") +
           core::frameTimeText(frameEnd(rate) - 1, rate.numerator, rate.denominator);
}

subtitle::EditRate frameRate(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression rate(QStringLiteral("^([1-9][0-9]{0,5})(?:/([1-9][0-9]{0,5}))?$"));
    const QRegularExpressionMatch match = rate.match(text);
    if (!match.hasMatch())
        fail(QStringLiteral("the frame rate \"%1\" is not a number of frames per second such as 24, 25 or 24000/1001")
                 .arg(text));
    return {match.captured(1).toLongLong(), match.captured(2).isEmpty() ? 1 : match.captured(2).toLongLong()};
}

QStringList deliveryWarnings(const core::SubtitleTable& cues, const subtitle::EditRate& rate,
                             const QString& language)
{
    QStringList warnings;
    if (!cues.isEmpty() &&
        subtitle::smpteFrame(cues.first().TimeIn, rate) < subtitle::smpteFrame(4 * core::ticksPerSecond, rate))
        warnings << QStringLiteral("the first cue starts at %1, before 4 s into the reel, which SMPTE "
                                   "deliveries often refuse")
                        .arg(timeOf(cues.first(), rate));
    warnings << ruleWarning(cues, rate, QStringLiteral("last less than 15 frames"), [&](int i) {
        return subtitle::smpteFrame(cues[i].TimeOut, rate) - subtitle::smpteFrame(cues[i].TimeIn, rate) < 15;
    });
    warnings << ruleWarning(cues, rate, QStringLiteral("start less than 2 frames after the cue before"), [&](int i) {
        return i > 0 && subtitle::smpteFrame(cues[i].TimeIn, rate) - subtitle::smpteFrame(cues[i - 1].TimeOut, rate) < 2;
    });
    warnings << ruleWarning(cues, rate, QStringLiteral("have a line of more than 52 characters"), [&](int i) {
        const QStringList lines = core::textsOf(cues[i].lines);
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() > 52; });
    });
    if (language.trimmed().isEmpty())
        warnings << QStringLiteral("no language given; the document says \"en\", and SMPTE deliveries "
                                   "require the language of the subtitles");
    warnings.removeAll(QString());
    return warnings;
}

TrackFile build(const subtitle::Style& style, const core::SubtitleTable& cues, const subtitle::EditRate& rate,
                const QString& languageCode, const QByteArray& font, int number, qint64 duration)
{
    checkTimes(cues, rate, number);
    subtitle::SmpteReel reel;
    reel.id = newUuid();
    reel.number = number;
    reel.language = languageCode;
    reel.editRate = rate;
    reel.issueDate = QDateTime::currentDateTimeUtc();
    reel.fontId = newUuid();
    if (duration == 0) {
        qint64 end = 0;
        for (const core::Cue& cue : cues)
            end = std::max(end, cue.TimeOut);
        duration = std::max<qint64>(1, subtitle::smpteFrame(end, rate));
    }

    TrackFile trackFile;
    // The asset id differs from the document's Id, which names the resource inside.
    trackFile.id = newUuid();
    trackFile.document = subtitle::smpte(style, cues, reel);
    trackFile.mxf = mxf::timedText(trackFile.document, {{QUuid(reel.fontId), font}},
                                   {int(rate.numerator), int(rate.denominator)}, duration, QUuid(trackFile.id));
    return trackFile;
}

QString writeFolder(const QString& outputDir, const TrackFile& trackFile)
{
    core::NewFolder folder(outputDir, trackFile.id, QStringLiteral("the subtitle folder"));
    core::writeFile(QDir(folder.path()).filePath(QStringLiteral("subtitle.xml")), trackFile.document);
    core::writeFile(QDir(folder.path()).filePath(QStringLiteral("subtitle.mxf")), trackFile.mxf);
    folder.keep();
    return folder.path();
}

}  // namespace subtitle
