/*
 * Turns the settings after a WebVTT timing line into a Placement, and a cue's text into styled
 * spans. readSettings splits the settings at spaces and tabs and reads line and align as it meets
 * them. It keeps position until last, because position's default side comes from the alignment.
 * CueStyle::line cuts a text line at each <...> pair: text between tags goes through
 * withCharacters and append, while tag updates the italic, bold and underline counts and the stack
 * of <c> colours. That state lasts across the lines of one cue, and append merges a span into the
 * one before it when all four styles match.
 */
#include "vtt/cueText.h"

#include <QHash>

namespace vtt {

namespace {

// The number a setting's value starts with, such as 80 of "80%"; nullopt for none.
std::optional<double> leadingNumber(QStringView value, bool& percent)
{
    int end = 0;
    while (end < value.size() && (value[end].isDigit() || value[end] == QLatin1Char('.') ||
                                  (end == 0 && (value[end] == QLatin1Char('-') || value[end] == QLatin1Char('+')))))
        ++end;
    bool ok = false;
    const double number = value.left(end).toString().toDouble(&ok);
    // This is set even when no number was read; callers check the number first.
    percent = end < value.size() && value[end] == QLatin1Char('%');
    return ok ? std::optional<double>(number) : std::nullopt;
}

// The part of a setting's value after its comma, such as "end" of "80%,end".
QStringView anchorOf(QStringView value)
{
    const int comma = value.indexOf(QLatin1Char(','));
    // Without a comma the view is empty, which matches no anchor name, so callers fall back to
    // their default.
    return comma < 0 ? QStringView() : value.mid(comma + 1);
}

// "line:": a percentage places the box's top, middle or bottom at that
// height; a line number aligns it at the top or the bottom.
void lineSetting(QStringView value, Placement& placement)
{
    bool percent = false;
    const auto number = leadingNumber(value, percent);
    if (!number)
        return;
    // A line number only picks top (0 and up) or bottom (negative), and leaves vPosition unset.
    if (!percent) {
        placement.v = *number < 0 ? core::VAlign::bottom : core::VAlign::top;
        return;
    }
    // Each position counts from the edge named: "80%,center" gives center at 30, "80%,end" gives
    // bottom at 20, and plain "80%" gives top at 80.
    const QStringView anchor = anchorOf(value);
    if (anchor == QLatin1String("center")) {
        placement.v = core::VAlign::center;
        placement.vPosition = *number - 50;
    } else if (anchor == QLatin1String("end")) {
        placement.v = core::VAlign::bottom;
        placement.vPosition = 100 - *number;
    } else {
        placement.v = core::VAlign::top;
        placement.vPosition = *number;
    }
}

std::optional<core::HAlign> alignSetting(QStringView value)
{
    // An unknown value returns nullopt, which clears any alignment an earlier align: set.
    if (value == QLatin1String("start") || value == QLatin1String("left"))
        return core::HAlign::left;
    if (value == QLatin1String("end") || value == QLatin1String("right"))
        return core::HAlign::right;
    if (value == QLatin1String("center") || value == QLatin1String("middle"))
        return core::HAlign::center;
    return std::nullopt;
}

// The colour of WebVTT's colour classes, as the cue table keeps it.
QString classColor(QStringView name)
{
    static const QHash<QString, QString> colors = {
        {QStringLiteral("white"), QStringLiteral("FFFFFFFF")},   {QStringLiteral("lime"), QStringLiteral("FF00FF00")},
        {QStringLiteral("cyan"), QStringLiteral("FF00FFFF")},    {QStringLiteral("red"), QStringLiteral("FFFF0000")},
        {QStringLiteral("yellow"), QStringLiteral("FFFFFF00")},  {QStringLiteral("magenta"), QStringLiteral("FFFF00FF")},
        {QStringLiteral("blue"), QStringLiteral("FF0000FF")},    {QStringLiteral("black"), QStringLiteral("FF000000")},
    };
    // An unknown class yields "", which tag treats as no colour.
    return colors.value(name.toString());
}

QString namedCharacter(QStringView name)
{
    static const QHash<QString, QString> characters = {
        {QStringLiteral("amp"), QStringLiteral("&")},       {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},      {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("lrm"), QString(QChar(0x200E))},    {QStringLiteral("rlm"), QString(QChar(0x200F))},
    };
    // Unknown names yield "", so withCharacters keeps the reference as written.
    return characters.value(name.toString());
}

// The character of "#233" or "#xE9"; "" for none, or one that is no character.
QString numericCharacter(QStringView reference)
{
    // The reference comes without its & and ;, so for "#xE9" the x sits at index 1.
    const bool hex = reference.size() > 1 && (reference[1] == QLatin1Char('x') || reference[1] == QLatin1Char('X'));
    const QStringView digits = reference.mid(hex ? 2 : 1);
    // At most eight digits keeps the value within 32 bits in either base.
    if (digits.isEmpty() || digits.size() > 8)
        return QString();
    bool ok = false;
    const uint code = digits.toString().toUInt(&ok, hex ? 16 : 10);
    // Zero, code points past U+10FFFF and surrogate halves are refused, so "#xD800" gives "".
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        return QString();
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

// "position:": the box's side that the anchor names ("line-left",
// "center", "line-right"), else the one its alignment names, at that width.
void placeAcross(QStringView value, Placement& placement)
{
    bool percent = false;
    const std::optional<double> number = leadingNumber(value, percent);
    if (!number || !percent)
        return;
    const double position = *number;
    const QStringView anchor = anchorOf(value);
    // With no anchor, the side is the alignment already read, else center.
    core::HAlign side = placement.h.value_or(core::HAlign::center);
    if (anchor == QLatin1String("line-left") || anchor == QLatin1String("start"))
        side = core::HAlign::left;
    else if (anchor == QLatin1String("center") || anchor == QLatin1String("middle"))
        side = core::HAlign::center;
    else if (anchor == QLatin1String("line-right") || anchor == QLatin1String("end"))
        side = core::HAlign::right;
    placement.h = side;
    // For example, "30%" with right alignment gives right at 70, and with center it gives center
    // at -20.
    placement.hPosition = side == core::HAlign::left ? position : side == core::HAlign::right ? 100 - position : position - 50;
}

}  // namespace

Placement readSettings(std::string_view settings)
{
    Placement placement;
    // Settings that are all blank give an empty Placement with nothing ignored.
    if (settings.find_first_not_of(" \t") == std::string_view::npos)
        return placement;
    QString position;  // the value of "position:", placed once the alignment is known
    const QString text =
        QString::fromUtf8(settings.data(), int(settings.size())).replace(QLatin1Char('\t'), QLatin1Char(' '));
    for (const QString& setting : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = setting.indexOf(QLatin1Char(':'));
        const QStringView name = QStringView(setting).left(colon);
        const QStringView value = QStringView(setting).mid(colon + 1);
        // A colon at the start, or none at all, counts as ignored, as does any unlisted name; a
        // repeated line or align setting takes the last one.
        if (colon <= 0) {
            placement.ignored = true;
        } else if (name == QLatin1String("line")) {
            lineSetting(value, placement);
        } else if (name == QLatin1String("align")) {
            placement.h = alignSetting(value);
        } else if (name == QLatin1String("position")) {
            position = value.toString();
        } else {
            placement.ignored = true;
        }
    }
    // Placing after the loop lets "position:30% align:right" still measure from the right.
    if (!position.isEmpty())
        placeAcross(position, placement);
    return placement;
}

QString withCharacters(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // A reference is an & with a ; at most 12 characters on and something between them:
        // "&amp;" gives "amp".
        const int semicolon = text[i] == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        const QStringView reference = semicolon > i + 1 && semicolon - i <= 12 ? text.mid(i + 1, semicolon - i - 1)
                                                                                : QStringView();
        const QString character = reference.isEmpty()                     ? QString()
                                  : reference[0] == QLatin1Char('#')      ? numericCharacter(reference)
                                                                          : namedCharacter(reference);
        // When a reference isn't recognised, only the & is copied and scanning resumes after it,
        // so "&&amp;" still yields "&&".
        if (character.isEmpty()) {
            shown += text[i];
            continue;
        }
        shown += character;
        // The index lands on the semicolon, and the loop's ++ steps past it.
        i = semicolon;
    }
    return shown;
}

core::Line CueStyle::line(QStringView text)
{
    core::Line line;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('<'), pos);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open + 1);
        // A < with no later >, and all text after it, are kept as plain text.
        if (close < 0) {
            append(line, withCharacters(text.mid(pos)));
            break;
        }
        append(line, withCharacters(text.mid(pos, open - pos)));
        // tag receives only what stands between < and >.
        tag(text.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
    return line;
}

// A start tag "name.class.class annotation", or an end tag "/name"; a
// timestamp and any tag not listed here are left out, their text kept.
void CueStyle::tag(QStringView inside)
{
    const bool end = inside.startsWith(QLatin1Char('/'));
    const QStringView body = inside.mid(end ? 1 : 0);
    int nameEnd = 0;
    while (nameEnd < body.size() && body[nameEnd] != QLatin1Char('.') && !body[nameEnd].isSpace())
        ++nameEnd;
    const QStringView name = body.left(nameEnd);
    // Closing never takes a count below zero, so a stray </i> does nothing, and nested <i><i>
    // needs two closes.
    const auto count = [end](int& open) { open = end ? qMax(0, open - 1) : open + 1; };
    if (name == QLatin1String("i")) {
        count(italic_);
    } else if (name == QLatin1String("b")) {
        count(bold_);
    } else if (name == QLatin1String("u")) {
        count(underlined_);
    } else if (name == QLatin1String("c") && end) {
        if (!classes_.isEmpty())
            classes_.removeLast();
    } else if (name == QLatin1String("c")) {
        QString color;
        // Only the classes before the first space count, so an annotation is dropped. The last
        // class naming a colour wins, so "c.yellow.red" gives red. "" is pushed when none does, so
        // the matching </c> still pops the right entry.
        const QString classes = body.mid(nameEnd).toString().section(QLatin1Char(' '), 0, 0);
        for (const QString& className : classes.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            if (!classColor(className).isEmpty())
                color = classColor(className);
        classes_ << color;
    }
}

void CueStyle::append(core::Line& line, const QString& text) const
{
    if (text.isEmpty())
        return;
    core::Span span;
    span.text = text;
    span.italic = italic_ > 0;
    span.bold = bold_ > 0;
    span.underlined = underlined_ > 0;
    // The innermost <c> that names a colour decides, and "" entries leave an outer colour in
    // force.
    for (const QString& color : classes_)
        if (!color.isEmpty())
            span.color = color;
    // Text in the same styles as the last span joins it, so a line holds no two neighbouring spans
    // that look alike.
    if (!line.isEmpty() && line.last().italic == span.italic && line.last().bold == span.bold &&
        line.last().underlined == span.underlined && line.last().color == span.color)
        line.last().text += text;
    else
        line << span;
}

}  // namespace vtt
