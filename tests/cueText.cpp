#include "cueText.h"

namespace cueText {

QString tagged(const core::Span& span)
{
    QString flags;
    flags += span.italic ? QStringLiteral("i") : QString();
    flags += span.bold ? QStringLiteral("b") : QString();
    flags += span.underlined ? QStringLiteral("u") : QString();
    flags += span.color.isEmpty() ? QString() : QLatin1Char('#') + span.color;
    return QLatin1Char('<') + flags + QLatin1Char('>') + span.text + QStringLiteral("</>");
}

QString styled(const core::Line& line)
{
    QString text;
    for (const core::Span& span : line)
        text += span.plain() ? span.text : tagged(span);
    return text;
}

QStringList bracketed(const core::SubtitleTable& cues)
{
    QStringList lines;
    for (const core::Cue& cue : cues) {
        QString text = QStringLiteral("%1-%2").arg(cue.TimeIn).arg(cue.TimeOut);
        for (int i = 0; i < cue.lines.size(); ++i) {
            text += QLatin1Char('|');
            for (const core::Span& span : cue.lines[i])
                text += span.italic ? QStringLiteral("[%1]").arg(span.text) : span.text;
        }
        lines << text;
    }
    return lines;
}

}  // namespace cueText
