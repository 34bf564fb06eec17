#include "ttml/paragraph.h"

#include <algorithm>
#include <vector>

namespace ttml {

namespace {

bool isWhiteSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool sameStyle(const core::Span& a, const core::Span& b)
{
    return a.italic == b.italic && a.bold == b.bold && a.underlined == b.underlined && a.color == b.color;
}

// Builds lines from texts in styles, a span for each run of one style.
class Lines {
public:
    explicit Lines(bool preserve) : preserve_(preserve) {}

    void add(const core::Span& piece)
    {
        const QStringView text(piece.text);
        if (preserve_) {
            for (int i = 0; i < text.size(); ++i)
                addPreserved(text.mid(i, 1), piece);
            return;
        }
        // Runs of white space become one space between words; the piece's
        // words go into the line in one go.
        QString words;
        for (int i = 0; i < text.size();) {
            if (isWhiteSpace(text[i])) {
                spaceWaits_ = !current_.isEmpty() || !words.isEmpty();
                ++i;
                continue;
            }
            int end = i + 1;
            while (end < text.size() && !isWhiteSpace(text[end]))
                ++end;
            if (words.isEmpty())
                words.reserve(text.size() + 1);
            if (spaceWaits_)
                words += QLatin1Char(' ');
            spaceWaits_ = false;
            words.append(text.data() + i, end - i);
            i = end;
        }
        if (!words.isEmpty())
            put(words, piece);
    }

    void breakLine()
    {
        if (!current_.isEmpty())
            lines_.append(current_);
        current_.clear();
        spaceWaits_ = false;
    }

    QVector<core::Line> lines()
    {
        breakLine();
        return lines_;
    }

private:
    void addPreserved(QStringView c, const core::Span& style)
    {
        if (c == u"\n")
            breakLine();
        else if (c != u"\r")
            put(c == u"\t" ? QStringLiteral(" ") : c.toString(), style);
    }

    // A span that starts with `text` shares it.
    void put(const QString& text, const core::Span& style)
    {
        if (current_.isEmpty() || !sameStyle(current_.last(), style)) {
            current_.append(style);
            current_.last().text = text;
        } else {
            current_.last().text += text;
        }
    }

    bool preserve_;
    bool spaceWaits_ = false;
    core::Line current_;
    QVector<core::Line> lines_;
};

}  // namespace

void Paragraph::start(qint64 begin, qint64 end, bool preserve)
{
    begin_ = begin;
    end_ = end;
    preserve_ = preserve;
    timedPieces_ = false;
    pieces_.clear();
}

void Paragraph::addText(std::string_view utf8, const core::Span& style, qint64 begin, qint64 end)
{
    if (end <= begin)
        return;
    core::Span span = style;
    span.text = QString::fromUtf8(utf8.data(), int(utf8.size()));
    if (!pieces_.isEmpty() && !pieces_.last().lineBreak && pieces_.last().begin == begin && pieces_.last().end == end &&
        sameStyle(pieces_.last().span, span)) {
        pieces_.last().span.text += span.text;
        return;
    }
    timedPieces_ = timedPieces_ || begin > begin_ || end < end_;
    pieces_.append({std::move(span), false, begin, end});
}

void Paragraph::addBreak(qint64 begin, qint64 end)
{
    if (end <= begin)
        return;
    timedPieces_ = timedPieces_ || begin > begin_ || end < end_;
    pieces_.append({{}, true, begin, end});
}

QVector<core::Line> Paragraph::linesAt(qint64 from, qint64 to) const
{
    Lines lines(preserve_);
    for (const Piece& piece : pieces_) {
        if (piece.begin > from || piece.end < to)
            continue;
        if (piece.lineBreak)
            lines.breakLine();
        else
            lines.add(piece.span);
    }
    return lines.lines();
}

QVector<Paragraph::Shown> Paragraph::shown() const
{
    QVector<Shown> shown;
    if (end_ <= begin_)
        return shown;
    if (!timedPieces_) {
        QVector<core::Line> lines = linesAt(begin_, end_);
        if (!lines.isEmpty())
            shown.append({begin_, end_, std::move(lines)});
        return shown;
    }
    // The times at which a piece appears or goes cut the paragraph's time.
    std::vector<qint64> times{begin_, end_};
    for (const Piece& piece : pieces_) {
        times.push_back(std::clamp(piece.begin, begin_, end_));
        times.push_back(std::clamp(piece.end, begin_, end_));
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        QVector<core::Line> lines = linesAt(times[i], times[i + 1]);
        if (lines.isEmpty())
            continue;
        if (!shown.isEmpty() && shown.last().end == times[i] && textsOf(shown.last().lines) == textsOf(lines))
            shown.last().end = times[i + 1];
        else
            shown.append({times[i], times[i + 1], std::move(lines)});
    }
    return shown;
}

}  // namespace ttml
