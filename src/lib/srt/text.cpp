#include "srt/text.h"

#include "core/report.h"
#include "core/cueTable.h"

#include <QString>

#include <array>

namespace srt {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the UTF-8 character of `length` bytes at `p` is a space as
// QChar::isSpace has it (Unicode's separators and the ASCII ones), the test
// of a string's trimming. One beyond the 16 bits of a QChar never is.
bool isSpace(const char* p, int length)
{
    const auto byte = [p](int i) { return uint(uchar(p[i])); };
    switch (length) {
    case 1: return QChar::isSpace(byte(0));
    case 2: return QChar::isSpace(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    case 3: return QChar::isSpace(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    default: return false;
    }
}

// The length of the space that ends `text`, 0 when it ends otherwise.
int spaceAtEnd(Text text)
{
    int start = int(text.size()) - 1;
    while (start > 0 && (uchar(text[size_t(start)]) & 0xC0) == 0x80)
        --start;
    const int length = int(text.size()) - start;
    return isSpace(text.data() + start, length) ? length : 0;
}

int spaceAtStart(Text text)
{
    const auto first = uchar(text.front());
    const int length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return length <= int(text.size()) && isSpace(text.data(), length) ? length : 0;
}

Text trimmed(Text line)
{
    line = trimmedEnd(line);
    while (!line.empty()) {
        const int space = spaceAtStart(line);
        if (space == 0)
            break;
        line.remove_prefix(size_t(space));
    }
    return line;
}

int skipBlanks(Text text, int pos)
{
    while (pos < int(text.size()) && isBlank(text[size_t(pos)]))
        ++pos;
    return pos;
}

// The ticks of a time; nullopt, with the reason in `why`, when its minutes or
// seconds are past 59. Hours have no bound here: the reader refuses the
// times that no document holds, naming their cue.
std::optional<qint64> ticksOf(qint64 hours, int minutes, int seconds, int milliseconds, QString* why)
{
    if (minutes > 59 || seconds > 59) {
        if (why)
            *why = minutes > 59 ? QStringLiteral("has %1 minutes (at most 59)").arg(minutes)
                                : QStringLiteral("has %1 seconds (at most 59)").arg(seconds);
        return std::nullopt;
    }
    // One tick is 4 ms; exact halves go to the even tick.
    int ticks = milliseconds / 4;
    const int rest = milliseconds % 4;
    if (rest == 3 || (rest == 2 && ticks % 2 == 1))
        ++ticks;
    // 998 and 999 ms round up to the next second.
    return (hours * 3600 + minutes * 60 + seconds) * core::ticksPerSecond + ticks;
}

// Where the digits of "HH:MM:SS,mmm" stand.
constexpr int usualDigits[] = {0, 1, 3, 4, 6, 7, 9, 10, 11};

// The first character of a text line that a subtitle must not show: those
// an XML document cannot carry, and the other control characters, which
// bytes read in the wrong encoding turn into. -1 when there is none.
int unshowable(QStringView text)
{
    const int c = core::unwritable(text);
    if (c >= 0)
        return c;
    for (QChar ch : text)
        if (ch.unicode() >= 0x7F && ch.unicode() < 0xA0)
            return ch.unicode();
    return -1;
}

// Whether a line may hold such a character: a control character (U+0000 to
// U+001F but tab, U+007F to U+009F: C2 80 to C2 9F), U+FFFE or U+FFFF (EF BF
// BE, EF BF BF) or a lone UTF-16 half (ED A0 80 to ED BF BF). Few do, and
// only those are read as a string.
bool maybeUnshowable(Text text)
{
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const auto* const end = p + text.size();
    for (; p < end; ++p) {
        const uchar c = *p;
        if (c >= 0x20 && c < 0x7F)
            continue;
        if (c < 0x20 ? c != '\t' : c == 0x7F)
            return true;
        if (end - p >= 2 && ((c == 0xC2 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xEF && p[1] == 0xBF)))
            return true;
    }
    return false;
}

// The bytes after which a text line needs a closer look: those that start
// markup, control characters, and the first bytes of U+0080 to U+00BF, of
// U+D000 to U+DFFF and of U+F000 to U+FFFF, where unshowable ones are.
constexpr std::array<bool, 256> notable = [] {
    std::array<bool, 256> notable{};
    for (int c = 0; c < 0x20; ++c)
        notable[size_t(c)] = c != '\t';
    for (int c : {0x7F, 0xC2, 0xED, 0xEF, int('<'), int('{'), int('\\')})
        notable[size_t(c)] = true;
    return notable;
}();

}  // namespace

bool isBlankLine(Text line)
{
    for (char c : line)
        if (!isBlank(c))
            return false;
    return true;
}

Text trimmedEnd(Text line)
{
    while (!line.empty()) {
        const int space = spaceAtEnd(line);
        if (space == 0)
            break;
        line.remove_suffix(size_t(space));
    }
    return line;
}

bool isNumberLine(Text line)
{
    line = trimmed(line);
    if (line.empty())
        return false;
    for (char c : line)
        if (!isDigit(c))
            return false;
    return true;
}

std::optional<qint64> readTime(Text text, int& pos, QString* why)
{
    const int n = int(text.size());
    const auto digit = [&text](int i) { return text[size_t(i)] - '0'; };
    // The usual form, two digits each and three of milliseconds, is read at once.
    const bool usual = n - pos >= 12 && (n - pos == 12 || !isDigit(text[size_t(pos + 12)])) &&
                       text[size_t(pos + 2)] == ':' && text[size_t(pos + 5)] == ':' &&
                       (text[size_t(pos + 8)] == ',' || text[size_t(pos + 8)] == '.') &&
                       std::all_of(std::begin(usualDigits), std::end(usualDigits),
                                   [&](int i) { return isDigit(text[size_t(pos + i)]); });
    if (usual) {
        const int hours = digit(pos) * 10 + digit(pos + 1), minutes = digit(pos + 3) * 10 + digit(pos + 4),
                  seconds = digit(pos + 6) * 10 + digit(pos + 7),
                  milliseconds = digit(pos + 9) * 100 + digit(pos + 10) * 10 + digit(pos + 11);
        pos += 12;
        return ticksOf(hours, minutes, seconds, milliseconds, why);
    }
    const auto number = [&](int minDigits, int maxDigits) -> std::optional<int> {
        int value = 0, count = 0;
        for (; pos < n && isDigit(text[size_t(pos)]); ++pos) {
            if (++count > maxDigits)
                return std::nullopt;
            value = value * 10 + (text[size_t(pos)] - '0');
        }
        return count < minDigits ? std::nullopt : std::optional<int>(value);
    };
    const auto separator = [&](char one, char other) {
        if (pos >= n || (text[size_t(pos)] != one && text[size_t(pos)] != other))
            return false;
        ++pos;
        return true;
    };
    const auto hours = number(1, 9);  // far more hours than any document holds, and no overflow
    const auto minutes = hours && separator(':', ':') ? number(1, 2) : std::nullopt;
    const auto seconds = minutes && separator(':', ':') ? number(1, 2) : std::nullopt;
    if (!seconds)
        return std::nullopt;
    // Common readers take a time without milliseconds; one stands alone, so
    // that "00:00:0" before other bytes is not read as a time.
    const bool standsAlone = pos == n || isBlank(text[size_t(pos)]) || text[size_t(pos)] == '-';
    const auto milliseconds = separator(',', '.') ? number(1, 3) : standsAlone ? std::optional<int>(0) : std::nullopt;
    if (!milliseconds)
        return std::nullopt;
    return ticksOf(*hours, *minutes, *seconds, *milliseconds, why);
}

std::optional<Timing> readTiming(Text line, QString* why)
{
    // Says which time `why` is about, when it says anything.
    const auto notRead = [why](const char* which) {
        if (why && !why->isEmpty())
            why->prepend(QLatin1String(which));
        return std::nullopt;
    };
    int pos = skipBlanks(line, 0);
    const auto in = readTime(line, pos, why);
    if (!in)
        return notRead("its start time ");
    pos = skipBlanks(line, pos);
    if (line.substr(size_t(pos), 3) != "-->")
        return std::nullopt;
    pos = skipBlanks(line, pos + 3);
    const auto out = readTime(line, pos, why);
    if (!out)
        return notRead("its end time ");
    return Timing{*in, *out, !trimmed(line.substr(size_t(pos))).empty()};
}

bool looksLikeTiming(Text line)
{
    return line.find("-->") != Text::npos;
}

Text withoutBoldEnds(Text line)
{
    const auto startsWith = [&line](Text tag) { return line.substr(0, tag.size()) == tag; };
    const auto endsWith = [&line](Text tag) {
        return line.size() >= tag.size() && line.substr(line.size() - tag.size()) == tag;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (Text tag : {Text("<b>"), Text("</b>")}) {
            if (startsWith(tag)) {
                line.remove_prefix(tag.size());
                changed = true;
            }
            if (endsWith(tag)) {
                line.remove_suffix(tag.size());
                changed = true;
            }
        }
    }
    return line;
}

int unshowable(Text text)
{
    return maybeUnshowable(text) ? unshowable(core::fromUtf8(text)) : -1;
}

bool isOrdinary(Text line)
{
    for (char c : line)
        if (notable[uchar(c)])
            return false;
    return true;
}

}  // namespace srt
