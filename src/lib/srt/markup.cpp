#include "srt/markup.h"

#include <QHash>

namespace srt {

using core::Line;
using core::Span;

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool allHex(QStringView text)
{
    for (QChar c : text)
        if (!isHexDigit(c))
            return false;
    return true;
}

bool hasMarkup(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() < 0x80 && startsMarkup(char(c.unicode())))
            return true;
    return false;
}

// In UTF-8, whose bytes beyond ASCII never start markup.
bool hasMarkup(std::string_view text)
{
    for (char c : text)
        if (startsMarkup(c))
            return true;
    return false;
}

bool sameStyle(const Span& a, const Span& b)
{
    return a.italic == b.italic && a.bold == b.bold && a.underlined == b.underlined && a.color == b.color;
}

// The CSS colour names, as HTML subtitles use them.
const QHash<QString, quint32>& colorNames()
{
    struct Named {
        const char* name;
        quint32 rgb;
    };
    static const Named table[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"grey", 0x808080},
    {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6}, {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32}
    };
    static const QHash<QString, quint32> names = [] {
        QHash<QString, quint32> hash;
        for (const Named& named : table)
            hash.insert(QLatin1String(named.name), named.rgb);
        return hash;
    }();
    return names;
}

// The name="value" pairs of a start tag, names in lower case. Values may be
// quoted with " or ', or stand bare up to the next blank.
QVector<QPair<QString, QStringView>> tagAttributes(QStringView text)
{
    QVector<QPair<QString, QStringView>> attributes;
    const int n = text.size();
    int p = 0;
    const auto skipBlanks = [&] {
        while (p < n && isBlank(text[p]))
            ++p;
    };
    for (skipBlanks(); p < n; skipBlanks()) {
        const int nameStart = p;
        while (p < n && !isBlank(text[p]) && text[p] != QLatin1Char('='))
            ++p;
        const QString name = text.mid(nameStart, p - nameStart).toString().toLower();
        skipBlanks();
        QStringView value;
        if (p < n && text[p] == QLatin1Char('=')) {
            ++p;
            skipBlanks();
            if (p < n && (text[p] == QLatin1Char('"') || text[p] == QLatin1Char('\''))) {
                const QChar quote = text[p++];
                const int valueStart = p;
                while (p < n && text[p] != quote)
                    ++p;
                value = text.mid(valueStart, p - valueStart);
                if (p < n)
                    ++p;
            } else {
                const int valueStart = p;
                while (p < n && !isBlank(text[p]))
                    ++p;
                value = text.mid(valueStart, p - valueStart);
            }
        }
        attributes.append({name, value});
    }
    return attributes;
}

// Collects the lines that one text line shows, span by span.
class LineBuilder {
public:
    void add(QStringView text, const Span& style)
    {
        if (skipLeadingBlanks_) {
            while (!text.isEmpty() && isBlank(text[0]))
                text = text.mid(1);
            if (text.isEmpty())
                return;
            skipLeadingBlanks_ = false;
        }
        if (text.isEmpty())
            return;
        if (!line_.isEmpty() && sameStyle(line_.last(), style)) {
            line_.last().text += text;
            return;
        }
        Span span = style;
        span.text = text.toString();
        line_.append(span);
    }

    // \N: the blanks on either side of a forced break would only shift the lines.
    void lineBreak()
    {
        endLine();
        skipLeadingBlanks_ = true;
    }

    QVector<Line> take()
    {
        endLine();
        return std::move(lines_);
    }

private:
    void endLine()
    {
        while (!line_.isEmpty()) {
            QString& text = line_.last().text;
            int end = text.size();
            while (end > 0 && isBlank(text[end - 1]))
                --end;
            text.truncate(end);
            if (!text.isEmpty())
                break;
            line_.removeLast();
        }
        if (!line_.isEmpty())
            lines_.append(line_);
        line_.clear();
    }

    QVector<Line> lines_;
    Line line_;
    bool skipLeadingBlanks_ = false;
};

}  // namespace

QString interopColor(QStringView value)
{
    const bool hash = value.startsWith(QLatin1Char('#'));
    const QStringView digits = hash ? value.mid(1) : value;
    if (digits.size() == 6 && allHex(digits))
        return QStringLiteral("FF") + digits.toString().toUpper();
    if (hash && digits.size() == 3 && allHex(digits)) {
        QString color = QStringLiteral("FF");
        for (QChar c : digits)
            color += QString(2, c.toUpper());
        return color;
    }
    const auto named = colorNames().constFind(value.toString().toLower());
    if (named == colorNames().constEnd())
        return QString();
    return QStringLiteral("FF") + QString::number(*named, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

bool CueMarkup::plainStyle() const
{
    return italic_ == 0 && bold_ == 0 && underlined_ == 0 && (colors_.isEmpty() || colors_.last().isEmpty());
}

Span CueMarkup::style() const
{
    Span span;
    span.italic = italic_ > 0;
    span.bold = bold_ > 0;
    span.underlined = underlined_ > 0;
    span.color = colors_.isEmpty() ? QString() : colors_.last();
    return span;
}

bool CueMarkup::tag(QStringView inside)
{
    const bool closing = inside.startsWith(QLatin1Char('/'));
    if (closing)
        inside = inside.mid(1);
    int nameEnd = 0;
    while (nameEnd < inside.size() && isAsciiLetter(inside[nameEnd]))
        ++nameEnd;
    const QString name = inside.left(nameEnd).toString().toLower();
    const QStringView rest = inside.mid(nameEnd);
    if (name.isEmpty() || (!rest.isEmpty() && !isBlank(rest[0])))
        return false;
    const bool bare = rest.trimmed().isEmpty();
    const auto count = [closing](int& depth) {
        depth = closing ? qMax(0, depth - 1) : depth + 1;
    };
    if (name == QLatin1String("font") && (bare || !closing)) {
        if (closing && !colors_.isEmpty())
            colors_.removeLast();
        else if (!closing)
            colors_.append(fontColor(rest));
    } else if (!bare) {
        return false;
    } else if (name == QLatin1String("i")) {
        count(italic_);
    } else if (name == QLatin1String("b")) {
        count(bold_);
    } else if (name == QLatin1String("u")) {
        count(underlined_);
    } else if (name == QLatin1String("s")) {
        removed_ = true;
    } else {
        return false;
    }
    return true;
}

QString CueMarkup::fontColor(QStringView attributes)
{
    QString color = colors_.isEmpty() ? QString() : colors_.last();
    for (const auto& attribute : tagAttributes(attributes)) {
        const QString interop = attribute.first == QLatin1String("color") ? interopColor(attribute.second) : QString();
        if (interop.isEmpty())
            removed_ = true;
        else
            color = interop;
    }
    return color;
}

void CueMarkup::override(QStringView block)
{
    const auto parts = block.split(QLatin1Char('\\'));
    for (int i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i].trimmed();
        const bool anN = part.size() == 3 && part.startsWith(QLatin1String("an")) && part[2] >= QLatin1Char('1') &&
                         part[2] <= QLatin1Char('9');
        if (!anN) {
            removed_ = true;
            continue;
        }
        // The first \anN of a cue places it; later ones are ignored.
        if (alignment_)
            continue;
        const int n = part[2].unicode() - '1';
        static const core::HAlign across[] = {core::HAlign::left, core::HAlign::center,
                                                   core::HAlign::right};
        static const core::VAlign up[] = {core::VAlign::bottom, core::VAlign::center,
                                               core::VAlign::top};
        alignment_ = Alignment{across[n % 3], up[n / 3]};
    }
}

bool CueMarkup::showsAsItStands(std::string_view text) const
{
    return plainStyle() && !hasMarkup(text);
}

QVector<Line> CueMarkup::lines(QStringView text)
{
    removed_ = false;
    if (plainStyle() && !hasMarkup(text))
        return {core::plainLine(text.toString())};

    LineBuilder out;
    const int n = text.size();
    // The next '>' and '}' at or after the current character, found once per
    // stretch so that a line of many unclosed '<' stays linear.
    int angle = -1, brace = -1;
    const auto nextOf = [&](QChar wanted, int& at, int from) {
        if (at < from) {
            at = int(text.indexOf(wanted, from));
            if (at < 0)
                at = n;
        }
        return at;
    };
    int run = 0;  // start of the text not yet added
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        if (c != QLatin1Char('<') && c != QLatin1Char('{') && c != QLatin1Char('\\')) {
            ++i;
            continue;
        }
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        const Span before = style();
        int end = i;  // end of the markup starting at i, or i when there is none
        if (c == QLatin1Char('<')) {
            if (nextOf(QLatin1Char('>'), angle, i) < n && tag(text.mid(i + 1, angle - i - 1)))
                end = angle + 1;
        } else if (c == QLatin1Char('{') && next == QLatin1Char('\\')) {
            if (nextOf(QLatin1Char('}'), brace, i) < n) {
                override(text.mid(i + 1, brace - i - 1));
                end = brace + 1;
            }
        } else if (c == QLatin1Char('\\') && (next == QLatin1Char('N') || next == QLatin1Char('h'))) {
            end = i + 2;
        }
        if (end == i) {
            ++i;
            continue;
        }
        out.add(text.mid(run, i - run), before);
        if (next == QLatin1Char('N') && c == QLatin1Char('\\'))
            out.lineBreak();
        else if (next == QLatin1Char('h') && c == QLatin1Char('\\'))
            out.add(QStringView(u"\u00A0"), before);
        i = end;
        run = end;
    }
    out.add(text.mid(run), style());
    return out.take();
}

}  // namespace srt
