#include "handler.h"

#include "finalCutPro.h"
#include "srt.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace handler {

using xmlWrite::say;

QString hexColor(const QString& color)
{
    if (color.isEmpty() || color == QLatin1String("white") || color == QLatin1String("White"))
        return QStringLiteral("FFFFFFFF");
    if (color == QLatin1String("yellow") || color == QLatin1String("Yellow"))
        return QStringLiteral("FFFFFF00");
    if (color == QLatin1String("black") || color == QLatin1String("Black"))
        return QStringLiteral("FF000000");
    static const QRegularExpression argb(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (argb.match(color).hasMatch())
        return color.toUpper();
    xmlWrite::fail(QStringLiteral("the colour \"%1\" is not recognised: use white, White, yellow, Yellow, black, Black "
                                  "or eight hexadecimal digits, alpha first (such as FFFFFF00)")
                       .arg(color));
}

void clear()
{
    // Clearing into a pipe or a log would only write control codes into it.
    if (!isatty(STDOUT_FILENO))
        return;
    std::fflush(stdout);
#ifdef Q_OS_WIN
    const int ignored = std::system("cls");
#else
    const int ignored = std::system("clear");
#endif
    (void)ignored;
}

QString typeOf(const QString& file)
{
    if (file.contains(QLatin1String(".srt")))
        return QStringLiteral("srt");
    if (file.contains(QLatin1String(".xml")))
        return QStringLiteral("xml");
    return QString();
}

xmlWrite::Job complete(xmlWrite::Job job)
{
    job.color = hexColor(job.color);
    job.path = job.font;
    job.font = job.font.mid(job.font.lastIndexOf(QLatin1Char('/')) + 1);
    if (job.position.isEmpty())
        job.position = QStringLiteral("9.0");
    if (job.separation.isEmpty())
        job.separation = QStringLiteral("5.5");
    if (job.size.isEmpty())
        job.size = QStringLiteral("40");
    return job;
}

QString main(const QString& type, const QString& s_or_cc, const QString& file, const QString& output,
             const QString& title, const QString& language, const QString& font, const QString& color,
             const QString& size, const QString& position, const QString& separation, const QString& dcpDir,
             bool clearConsole)
{
    if (clearConsole)
        clear();
    const xmlWrite::Job job = complete(
        {type, s_or_cc, file, output, title, language, font, QString(), color, size, position, separation, dcpDir});

    QString (*reader)(const xmlWrite::Job&) = nullptr;
    QString mode;
    if (type == QLatin1String("xml")) {
        reader = finalCutPro::finalCut;
        mode = QStringLiteral("Entering FinalCut Mode...");
    } else if (type == QLatin1String("srt")) {
        reader = srt::main;
        mode = QStringLiteral("Entering SRT Mode...");
    } else {
        return QString();
    }

    if (clearConsole)
        clear();
    say(mode);
    say(QString());
    say(QStringLiteral("Input: ") + job.file);
    say(QStringLiteral("Output: ") + job.output);
    say(QStringLiteral("Title: ") + job.title);
    say(QStringLiteral("language: ") + job.language);
    const QString subtitleId = reader(job);
    say(QStringLiteral("Subtitle has been created!"));
    say(QStringLiteral("Filename is: ") + subtitleId);
    say(QString());
    return subtitleId;
}

}  // namespace handler
