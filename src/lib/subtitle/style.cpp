#include "subtitle/style.h"

#include "core/report.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace subtitle {

using core::fail;

double decimalNumber(const QString& what, const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    bool ok = decimal.match(text).hasMatch();
    const double value = ok ? text.trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    return value;
}

QString decimalText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString upperPosition(const QString& position, const QString& separation)
{
    const double sum = decimalNumber(QStringLiteral("position"), position) +
                       decimalNumber(QStringLiteral("separation"), separation);
    if (!std::isfinite(sum))
        fail(QStringLiteral("position \"%1\" and separation \"%2\" add up to more than a number can hold").arg(position, separation));
    return decimalText(sum);
}

void checkOnScreen(const QString& position, const QString& separation)
{
    const double lower = decimalNumber(QStringLiteral("position"), position);
    const double upper = lower + decimalNumber(QStringLiteral("separation"), separation);
    if (lower < 0 || lower > 100)
        fail(QStringLiteral("the position \"%1\" puts the lowest line at %2 % of the screen's height, off the "
                            "screen: choose a position from 0 to 100")
                 .arg(position, decimalText(lower)));
    // 0 - lower rather than -lower, which would show a position of 0 as "-0.0".
    if (upper < 0 || upper > 100)
        fail(QStringLiteral("the separation \"%1\" puts the upper line of a two-line cue at %2 % of the screen's "
                            "height, off the screen: with the position \"%3\" choose a separation from %4 to %5")
                 .arg(separation, decimalText(upper), position, decimalText(0 - lower), decimalText(100 - lower)));
}

}  // namespace subtitle
