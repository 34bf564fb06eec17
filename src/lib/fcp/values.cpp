#include "fcp/values.h"

#include <QString>

#include <algorithm>

namespace fcp {

namespace {

// The white space that QString::trimmed removes, among ASCII characters.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without the white space around it, as QString::trimmed gives it;
// nothing when the text is not all ASCII.
std::optional<std::string_view> asciiTrimmed(std::string_view text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

QString qtTrimmed(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size())).trimmed();
}

// 1 to `maximumDigits` digits, which no int64 overflows; nothing for any other text.
std::optional<qint64> digits(std::string_view text, std::size_t maximumDigits)
{
    if (text.empty() || text.size() > maximumDigits)
        return std::nullopt;
    qint64 number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = 10 * number + (c - '0');
    }
    return number;
}

// "-" or not and up to 18 digits: the numbers written in an export, which
// Qt reads as plainly.
std::optional<qint64> plainNumber(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    const std::optional<qint64> number = digits(text.substr(negative ? 1 : 0), 18);
    return number && negative ? -*number : number;
}

// The length of a fraction of zeros that ends a number: ".0", ".00" (4 for
// "25.000"), as some exports (Hiero) write whole numbers; 0 for none.
template <typename Text>
int zeroFraction(const Text& text)
{
    int size = int(text.size());
    while (size > 0 && text[size - 1] == '0')
        --size;
    const bool fraction = size > 1 && text[size - 1] == '.' && text[size - 2] >= '0' && text[size - 2] <= '9';
    return fraction ? int(text.size()) - size + 1 : 0;
}

std::string_view withoutZeroFraction(std::string_view text)
{
    return text.substr(0, text.size() - size_t(zeroFraction(text)));
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The number N of a parameter id "textInput_N", or -1.
int textInputNumber(const QString& id)
{
    const QLatin1String prefix("textInput_");
    if (!id.startsWith(prefix))
        return -1;
    bool ok = false;
    const int number = QStringView(id).mid(prefix.size()).toInt(&ok, 10);
    return ok && number >= 0 ? number : -1;
}

ParameterId parameterIdOf(const QString& id)
{
    if (id == QLatin1String("str") || id == QLatin1String("s"))
        return {ParameterId::Kind::text};
    if (id == QLatin1String("fontstyle"))
        return {ParameterId::Kind::style};
    const int number = textInputNumber(id);
    return number >= 0 ? ParameterId{ParameterId::Kind::input, number} : ParameterId();
}

}  // namespace

bool isFalse(std::string_view text)
{
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (const std::optional<std::string_view> flag = asciiTrimmed(text))
        return flag->size() == 5 && std::equal(flag->begin(), flag->end(), "FALSE", [&](char c, char f) { return upper(c) == f; });
    return qtTrimmed(text).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0;
}

bool isTrue(std::string_view text)
{
    if (const std::optional<std::string_view> flag = asciiTrimmed(text))
        return *flag == "TRUE";
    return qtTrimmed(text) == QLatin1String("TRUE");
}

bool isGraphic(std::string_view effectId)
{
    if (const std::optional<std::string_view> id = asciiTrimmed(effectId))
        return *id == "GraphicAndType";
    return qtTrimmed(effectId) == QLatin1String("GraphicAndType");
}

std::optional<qint64> wholeNumber(std::string_view text)
{
    if (const std::optional<std::string_view> ascii = asciiTrimmed(text))
        if (const std::optional<qint64> number = plainNumber(withoutZeroFraction(*ascii)))
            return number;
    const QString trimmed = qtTrimmed(text);
    bool ok = false;
    const qint64 number = QStringView(trimmed).left(trimmed.size() - zeroFraction(trimmed)).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool isItalicStyle(std::string_view text)
{
    const std::optional<qint64> number = wholeNumber(text);
    return number == 3 || number == 4;
}

ParameterId parameterId(std::string_view text)
{
    constexpr std::string_view inputPrefix = "textInput_";
    if (const std::optional<std::string_view> id = asciiTrimmed(text)) {
        if (*id == "str" || *id == "s")
            return {ParameterId::Kind::text};
        if (*id == "fontstyle")
            return {ParameterId::Kind::style};
        if (!startsWith(*id, inputPrefix))
            return {};
        if (const std::optional<qint64> number = digits(id->substr(inputPrefix.size()), 9))
            return {ParameterId::Kind::input, int(*number)};
    }
    return parameterIdOf(qtTrimmed(text));  // "textInput_+1", "textInput_ 2"...
}

}  // namespace fcp
