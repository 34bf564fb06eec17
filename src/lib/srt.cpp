#include "srt.h"

#include "files.h"
#include "report.h"

#include <QTextCodec>

#include <optional>

namespace srt {

using report::fail;
using subtitles::Cue;

namespace {

// A field of ASCII digits only, as a number; nullopt for anything else.
std::optional<int> digits(QStringView field, int maxLength)
{
    if (field.isEmpty() || field.size() > maxLength)
        return std::nullopt;
    int value = 0;
    for (QChar c : field) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::optional<qint64> convert(QStringView time)
{
    if (time.size() < 10)
        return std::nullopt;
    auto hours = digits(time.mid(0, 2), 2);
    auto minutes = digits(time.mid(3, 2), 2);
    auto seconds = digits(time.mid(6, 2), 2);
    const auto milliseconds = digits(time.mid(9), 3);
    if (!hours || !minutes || !seconds || !milliseconds || *hours > 23 || *minutes > 59 || *seconds > 59)
        return std::nullopt;

    // One tick is 4 ms; exact halves go to the even tick.
    int ticks = *milliseconds / 4;
    const int rest = *milliseconds % 4;
    if (rest == 3 || (rest == 2 && ticks % 2 == 1))
        ++ticks;
    // 998 and 999 ms round up to the next second.
    return (qint64(*hours) * 3600 + *minutes * 60 + *seconds) * subtitles::ticksPerSecond + ticks;
}

QStringView trimmedEnd(QStringView line)
{
    int end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.left(end);
}

// Takes "<b>" and "</b>" off both ends, as often as they stand there.
QString withoutBoldEnds(QStringView line)
{
    const QLatin1String open("<b>"), close("</b>");
    for (bool changed = true; changed;) {
        changed = false;
        for (QLatin1String tag : {open, close}) {
            if (line.startsWith(tag)) {
                line = line.mid(tag.size());
                changed = true;
            }
            if (line.endsWith(tag)) {
                line.chop(tag.size());
                changed = true;
            }
        }
    }
    return line.toString();
}

class Reader {
public:
    Reader(const QString& fileName, QStringList& warnings) : fileName_(fileName), warnings_(warnings) {}

    void line(QStringView text, int lineNumber)
    {
        if (text.isEmpty()) {
            endCue();
            counter_ = 0;
            return;
        }
        switch (++counter_) {
        case 1:
            cueLine_ = lineNumber;
            inCue_ = true;
            break;
        case 2:
            timing(trimmedEnd(text), lineNumber);
            break;
        case 3:
        case 4:
            cue_.lines.append(subtitles::plainLine(textLine(text, lineNumber)));
            break;
        default:
            if (counter_ == 5)
                warnings_ << QStringLiteral("%1, line %2: the cue at line %3 has more than two text lines; "
                                            "only the first two are kept")
                                 .arg(fileName_)
                                 .arg(lineNumber)
                                 .arg(cueLine_);
        }
    }

    subtitles::SubtitleTable finish()
    {
        endCue();
        return std::move(cues_);
    }

private:
    void timing(QStringView text, int lineNumber)
    {
        const auto timeIn = convert(text.left(12));
        const auto timeOut = text.size() > 17 ? convert(text.mid(17)) : std::nullopt;
        if (!timeIn || !timeOut)
            fail(QStringLiteral("%1, line %2: cannot read the timing line \"%3\" "
                                "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)")
                     .arg(fileName_)
                     .arg(lineNumber)
                     .arg(text));
        cue_.TimeIn = *timeIn;
        cue_.TimeOut = *timeOut;
    }

    QString textLine(QStringView text, int lineNumber) const
    {
        // Line breaks end the line before it gets here, so every control character but tab is refused.
        const int c = report::unwritable(text);
        if (c >= 0)
            fail(QStringLiteral("%1, line %2: the text holds the %3")
                     .arg(fileName_)
                     .arg(lineNumber)
                     .arg(report::characterName(c)));
        return withoutBoldEnds(trimmedEnd(text));
    }

    void endCue()
    {
        if (!inCue_)
            return;
        if (cue_.lines.isEmpty())
            warnings_ << QStringLiteral("%1, line %2: the cue has no text line and is skipped").arg(fileName_).arg(cueLine_);
        else
            cues_.append(std::move(cue_));
        cue_ = Cue();
        inCue_ = false;
    }

    QString fileName_;
    QStringList& warnings_;
    subtitles::SubtitleTable cues_;
    Cue cue_;
    bool inCue_ = false;
    int counter_ = 0;
    int cueLine_ = 0;
};

}  // namespace

qint64 timeConvert(const QString& srtTime)
{
    const auto time = convert(srtTime);
    if (!time)
        fail(QStringLiteral("cannot read the time \"%1\" (expected HH:MM:SS,mmm)").arg(srtTime));
    return *time;
}

subtitles::Reading parse(const QString& text, const QString& fileName)
{
    subtitles::Reading reading;
    Reader reader(fileName, reading.warnings);
    const QStringView all(text);
    int lineNumber = 0;
    int start = 0;
    const int n = all.size();
    while (start < n) {
        int end = start;
        while (end < n && all[end] != QLatin1Char('\n') && all[end] != QLatin1Char('\r'))
            ++end;
        reader.line(all.mid(start, end - start), ++lineNumber);
        if (end < n && all[end] == QLatin1Char('\r') && end + 1 < n && all[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    reading.cues = reader.finish();
    return reading;
}

QString decode(const QByteArray& bytes, const QString& fileName, QStringList& warnings)
{
    const auto startsWith = [&](const char* mark) { return bytes.startsWith(QByteArray(mark)); };
    if (startsWith("\xFF\xFE"))
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
    if (startsWith("\xFE\xFF"))
        return QTextCodec::codecForName("UTF-16BE")->toUnicode(bytes.mid(2));

    const QByteArray body = startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    warnings << QStringLiteral("%1: not valid UTF-8, read as Windows-1252").arg(fileName);
    return QTextCodec::codecForName("Windows-1252")->toUnicode(body);
}

subtitles::Reading main(const QString& file)
{
    // One stage at a time, so that the file's bytes and its text are freed
    // before the next stage needs their memory.
    QStringList warnings;
    QString text = decode(files::readFile(file), file, warnings);
    subtitles::Reading reading = parse(text, file);
    text.clear();
    reading.warnings = warnings + reading.warnings;
    return reading;
}

}  // namespace srt
