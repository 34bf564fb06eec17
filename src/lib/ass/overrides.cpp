/*
 * Turns the text of one SubStation Alpha event into styled lines, and converts the format's
 * colours and legacy alignments. show() builds a Styler over a base style, which walks the text
 * alternating between plain runs and brace blocks. Plain runs pass through the escape handling
 * into spans, and each block is split into tags that apply() uses to change the current italic,
 * bold, underline and colour, or to record the first alignment and position. Tags it does not
 * keep, comment blocks and drawing text set the removed flag rather than stopping the reading.
 */
#include "ass/overrides.h"

#include <cmath>

namespace ass {

namespace {

// The whole number that `text` is, if it is one (a sign allowed).
std::optional<int> wholeNumber(QStringView text)
{
    bool ok = false;
    const int number = text.toString().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Whether `tag` is `name` followed by a whole number (or by nothing), such as
// "i1" of "i"; puts the number, -1 for none, into `number`.
bool numbered(QStringView tag, QLatin1String name, int& number)
{
    // "i1" gives 1, "i" gives -1, and "iclip" is rejected because "clip" is no number, so apply
    // goes on to the next tag name.
    if (!tag.startsWith(name))
        return false;
    const QStringView rest = tag.mid(name.size()).trimmed();
    if (rest.isEmpty()) {
        number = -1;
        return true;
    }
    const auto value = wholeNumber(rest);
    number = value.value_or(-1);
    return bool(value);
}

// The tags of an override block, split at the backslashes that are not inside
// parentheses ("t(\i1)" is one tag).
QVector<QStringView> tagsOf(QStringView block)
{
    QVector<QStringView> tags;
    int depth = 0;
    int start = -1;
    // The loop runs one past the end with a pretend backslash there, which closes the last tag.
    // Text before the first backslash is never a tag, so "\i1\t(\b1)" gives "i1" and "t(\b1)", and
    // a block without a backslash gives none.
    for (int i = 0; i <= block.size(); ++i) {
        const QChar c = i < block.size() ? block[i] : QLatin1Char('\\');
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = qMax(0, depth - 1);
        else if (c == QLatin1Char('\\') && (depth == 0 || i == block.size())) {
            if (start >= 0)
                tags << block.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return tags;
}

std::optional<QPointF> positionOf(QStringView tag)
{
    // The numbers lie between the first ( and the last ), or the end when there is no ); exactly
    // two must be read, so "pos(1,2,3)" gives nullopt.
    const int open = tag.indexOf(QLatin1Char('('));
    const int close = tag.lastIndexOf(QLatin1Char(')'));
    const QStringList numbers = tag.mid(open + 1, (close < 0 ? tag.size() : close) - open - 1).toString().split(
        QLatin1Char(','));
    bool okX = false;
    bool okY = false;
    const double x = numbers.value(0).trimmed().toDouble(&okX);
    const double y = numbers.value(1).trimmed().toDouble(&okY);
    // "nan" and "inf" read as numbers, and would place nowhere.
    const bool finite = std::isfinite(x) && std::isfinite(y);
    return numbers.size() == 2 && okX && okY && finite ? std::optional<QPointF>(QPointF(x, y)) : std::nullopt;
}

// The styles of one event's text as its override tags change them.
class Styler {
public:
    // base_ and styleNamed_ are held by reference, so a Styler must not outlive the style and
    // function it was given; show() uses it within one call.
    Styler(const Style& style, const std::function<const Style*(QStringView)>& styleNamed, bool softBreaks)
        : base_(style), current_(style), styleNamed_(styleNamed), softBreaks_(softBreaks)
    {
        // Starting with one empty line lets append always write to lines.last().
        shown_.lines.resize(1);
    }

    Shown take(QStringView text)
    {
        int pos = 0;
        while (pos < text.size()) {
            const int open = text.indexOf(QLatin1Char('{'), pos);
            const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
            // A { with no } after it is kept as plain text, together with the rest of the event.
            if (close < 0) {
                plain(text.mid(pos));
                break;
            }
            plain(text.mid(pos, open - pos));
            block(text.mid(open + 1, close - open - 1));
            pos = close + 1;
        }
        return shown_;
    }

private:
    // Text outside braces, with its escapes.
    void plain(QStringView text)
    {
        if (drawing_) {
            // Inside a drawing (\p1 and above) text is dropped; only non-blank text counts as
            // removed.
            shown_.removed = shown_.removed || !text.trimmed().isEmpty();
            return;
        }
        QString run;
        for (int i = 0; i < text.size(); ++i) {
            const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
            // A backslash not followed by N, n or h is kept as written, as is a trailing
            // backslash.
            if (text[i] != QLatin1Char('\\') || (next != QLatin1Char('N') && next != QLatin1Char('n') &&
                                                  next != QLatin1Char('h'))) {
                run += text[i];
                continue;
            }
            ++i;
            if (next == QLatin1Char('h')) {
                run += QChar(0xA0);
            } else if (next == QLatin1Char('n') && softBreaks_) {
                run += QLatin1Char(' ');
            } else {
                append(run);
                run.clear();
                shown_.lines.append(core::Line());
            }
        }
        append(run);
    }

    void append(const QString& text)
    {
        if (text.isEmpty())
            return;
        core::Line& line = shown_.lines.last();
        // A run in the same style as the last span joins it, so tags that change nothing do not
        // split the text.
        if (!line.isEmpty() && line.last().italic == current_.italic && line.last().bold == current_.bold &&
            line.last().underlined == current_.underlined && line.last().color == current_.color) {
            line.last().text += text;
            return;
        }
        core::Span span;
        span.text = text;
        span.italic = current_.italic;
        span.bold = current_.bold;
        span.underlined = current_.underlined;
        span.color = current_.color;
        line << span;
    }

    // A block without a backslash is a comment.
    void block(QStringView inside)
    {
        const QVector<QStringView> tags = tagsOf(inside);
        // A non-blank block without any backslash is a comment and marks the event as removed.
        if (!inside.trimmed().isEmpty() && !inside.contains(QLatin1Char('\\')))
            shown_.removed = true;
        for (const QStringView tag : tags)
            if (!tag.isEmpty() && !apply(tag))
                shown_.removed = true;
    }

    // Applies a tag of ours; false for one that is removed.
    bool apply(QStringView tag)
    {
        int number = -1;
        // A tag without a number, or with a negative one, returns to the base style's value.
        if (numbered(tag, QLatin1String("i"), number))
            current_.italic = number < 0 ? base_.italic : number != 0;
        else if (numbered(tag, QLatin1String("b"), number))
            current_.bold = number < 0 ? base_.bold : number == 1 || number >= 600;
        else if (numbered(tag, QLatin1String("u"), number))
            current_.underlined = number < 0 ? base_.underlined : number != 0;
        else if (numbered(tag, QLatin1String("an"), number))
            align(number >= 1 && number <= 9 ? number : 0);
        else if (numbered(tag, QLatin1String("a"), number))
            align(keypadOfLegacy(number));
        else if (numbered(tag, QLatin1String("p"), number))
            drawing_ = number > 0;
        else if (tag.startsWith(QLatin1String("pos(")))
            return place(tag);
        else if (tag.startsWith(QLatin1Char('r')))
            reset(tag.mid(1));
        else if (tag.startsWith(QLatin1String("1c")) || (tag.startsWith(QLatin1Char('c')) && !tag.startsWith(QLatin1String("clip"))))
            return color(tag.mid(tag.indexOf(QLatin1Char('c')) + 1));
        else
            return false;
        return true;
    }

    // The first alignment of an event counts, as players show it.
    void align(int keypad)
    {
        if (shown_.alignment == 0)
            shown_.alignment = keypad;
    }

    bool place(QStringView tag)
    {
        const auto position = positionOf(tag);
        // Only the first readable \pos is kept, though each readable one returns true.
        if (position && !shown_.position)
            shown_.position = position;
        return bool(position);
    }

    void reset(QStringView name)
    {
        // An empty or unknown style name returns to the event's own style.
        const Style* named = name.trimmed().isEmpty() ? nullptr : styleNamed_(name.trimmed());
        const Style& style = named ? *named : base_;
        current_.italic = style.italic;
        current_.bold = style.bold;
        current_.underlined = style.underlined;
        current_.color = style.color;
    }

    bool color(QStringView value)
    {
        const QStringView trimmed = value.trimmed();
        // A bare \c returns to the base colour.
        if (trimmed.isEmpty()) {
            current_.color = base_.color;
            return true;
        }
        const auto color = colorOf(trimmed);
        if (color)
            current_.color = *color;
        return bool(color);
    }

    const Style& base_;
    Style current_;
    const std::function<const Style*(QStringView)>& styleNamed_;
    bool softBreaks_;
    bool drawing_ = false;
    Shown shown_;
};

}  // namespace

// "&H00FFFF00" has alpha byte 00, inverted to FF, and bytes BB GG RR of FF FF 00 swapped to RGB
// 00FFFF, giving "FF00FFFF"; the decimal 255 of a v4 script gives red, "FFFF0000".
std::optional<QString> colorOf(QStringView value)
{
    QString digits = value.trimmed().toString();
    bool ok = false;
    quint32 abgr = 0;
    if (digits.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        if (digits.endsWith(QLatin1Char('&')))
            digits.chop(1);
        // More than eight hex digits is no colour.
        abgr = digits.size() <= 8 ? digits.toUInt(&ok, 16) : 0;
    } else {
        const qint64 number = digits.toLongLong(&ok);
        // Decimals may range over both int and unsigned int; a negative one wraps on the cast, so
        // -1 becomes 0xFFFFFFFF.
        ok = ok && number >= -2147483648LL && number <= 4294967295LL;
        abgr = quint32(number);
    }
    if (!ok || digits.isEmpty())
        return std::nullopt;
    // SubStation Alpha counts transparency, so the alpha is inverted.
    const quint32 alpha = 255 - (abgr >> 24);
    const quint32 rgb = (abgr & 0xFF) << 16 | (abgr & 0xFF00) | (abgr >> 16 & 0xFF);
    // Opaque white maps to "", leaving the document's colour in place.
    if (alpha == 255 && rgb == 0xFFFFFF)
        return QString();
    return QStringLiteral("%1%2").arg(alpha, 2, 16, QLatin1Char('0')).arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

int keypadOfLegacy(int legacy)
{
    // The low two bits give the column (1 left, 2 centre, 3 right), 4 means top and 8 middle: 10
    // is 8 plus 2, the middle centre 5, and 6 is 4 plus 2, the top centre 8.
    const int h = legacy & 3;
    const int v = legacy & 12;
    // A column of 0, both 4 and 8 at once, or a number outside 1 to 11 is rejected.
    if (legacy < 1 || legacy > 11 || h == 0 || v == 12)
        return 0;
    return h + (v == 4 ? 6 : v == 8 ? 3 : 0);
}

Shown show(QStringView text, const Style& style, const std::function<const Style*(QStringView)>& styleNamed,
           bool softBreaks)
{
    return Styler(style, styleNamed, softBreaks).take(text);
}

}  // namespace ass
