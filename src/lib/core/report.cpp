#include "core/report.h"

#include <cstdio>
#include <stdexcept>

namespace core {

QString hexCode(uint code)
{
    return QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString oneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            line += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            line += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            line += QStringLiteral("\\u") + hexCode(c.unicode());
        else
            line += c;
    }
    return line;
}

void fail(const QString& message)
{
    constexpr int kept = 500;  // characters kept at each end of a longer message
    if (message.size() <= 2 * kept)
        throw std::runtime_error(oneLine(message).toStdString());
    const QString elided = QStringLiteral(" [... %1 characters ...] ").arg(message.size() - 2 * kept);
    throw std::runtime_error(oneLine(message.left(kept) + elided + message.right(kept)).toStdString());
}

void stopIfCancelled(const std::function<bool()>& cancelled, const QString& where)
{
    if (cancelled && cancelled())
        throw Cancelled(oneLine(QStringLiteral("cancelled %1; nothing was changed").arg(where)).toStdString());
}

int unwritable(QStringView text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort c = text[i].unicode();
        if (c < 0x20 ? c != '\t' && c != '\n' && c != '\r' : c == 0xFFFE || c == 0xFFFF)
            return c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            return c;
    }
    return -1;
}

QString characterName(int code)
{
    const QString kind = code < 0x20 || (code >= 0x7F && code < 0xA0) ? QStringLiteral("control character")
                         : QChar::isSurrogate(uint(code))               ? QStringLiteral("lone UTF-16 half")
                                                                        : QStringLiteral("noncharacter");
    return kind + QStringLiteral(" U+") + hexCode(uint(code));
}

void say(const QString& line)
{
    const QByteArray bytes = oneLine(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace core
