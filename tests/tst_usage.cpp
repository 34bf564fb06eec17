// What the installed manual page and bash completion say of kestrane-cli's
// options, against what `kestrane-cli --help` says: any option missing on
// either side is named.

#include "support.h"

namespace {

QString distFile(const QString& name)
{
    return QStringLiteral(KESTRANE_DIST "/") + name;
}

// The options of --help, as "-o, --output DIR", "--cc"...
QStringList helpOptions()
{
    const support::Run help = support::runCli({QStringLiteral("--help")});
    static const QRegularExpression option(QStringLiteral("^  (-\\S.*?)(?:  |$)"));
    QStringList options;
    for (const QString& line : help.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = option.match(line);
        if (match.hasMatch())
            options << match.captured(1).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    }
    return options;
}

// The tags of the .TP paragraphs in the page's OPTIONS section, as plain text.
QStringList pageOptions(const QString& page)
{
    const QStringList lines = QString::fromUtf8(support::readBytes(page)).split(QLatin1Char('\n'));
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    QStringList options;
    bool inOptions = false;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH ")))
            inOptions = lines[i] == QLatin1String(".SH OPTIONS");
        else if (inOptions && lines[i] == QLatin1String(".TP"))
            options << QString(lines[i + 1]).remove(font).replace(QLatin1String("\\-"), QLatin1String("-"));
    }
    return options;
}

// The long options among "-o, --output DIR", "--cc"...
QStringList longOptions(const QStringList& options)
{
    static const QRegularExpression name(QStringLiteral("--[a-z-]+"));
    QStringList names;
    for (const QString& option : options)
        names << name.match(option).captured();
    return names;
}

// "left but not right: ...; right but not left: ...", or "" when both hold the same.
QString missing(const QStringList& left, const QString& leftName, const QStringList& right, const QString& rightName)
{
    const auto without = [](QStringList from, const QStringList& these) {
        for (const QString& item : these)
            from.removeAll(item);
        return from;
    };
    QStringList problems;
    if (!without(left, right).isEmpty())
        problems << QStringLiteral("in %1 but not in %2: %3").arg(leftName, rightName, without(left, right).join(", "));
    if (!without(right, left).isEmpty())
        problems << QStringLiteral("in %1 but not in %2: %3").arg(rightName, leftName, without(right, left).join(", "));
    return problems.join(QLatin1String("; "));
}

// What the completion offers for the command line kestrane-cli `words`, the
// last of them the word being completed, in `folder`; sorted.
QStringList completions(const QStringList& words, const QString& folder = QString())
{
    // compopt works only while bash completes; here it has nothing to do.
    const QString complete = QStringLiteral(
        "compopt() { :; }; source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
        "_kestrane_cli \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"");
    const support::Run run = support::run(QStringList{QStringLiteral("bash"), QStringLiteral("--norc"),
                                                      QStringLiteral("--noprofile"), QStringLiteral("-c"), complete,
                                                      QStringLiteral("bash"), distFile(QStringLiteral("kestrane-cli.bash")),
                                                      support::cli()} +
                                              words,
                                          folder);
    if (run.exitCode != 0 || !run.err.isEmpty())
        return {QStringLiteral("bash failed: ") + run.err};
    QStringList offered = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

}  // namespace

class UsageTest : public QObject {
    Q_OBJECT
private slots:
    void manualPageOptions();
    void completedOptions();
    void completedValues_data();
    void completedValues();
    void completedEncodings();
};

// Each option with its argument, as --help shows it.
void UsageTest::manualPageOptions()
{
    const QStringList help = helpOptions();
    QVERIFY2(help.contains(QStringLiteral("-o, --output DIR")), qPrintable(help.join('\n')));
    const QString problem = missing(help, QStringLiteral("--help"), pageOptions(distFile(QStringLiteral("kestrane-cli.1"))),
                                    QStringLiteral("kestrane-cli.1"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void UsageTest::completedOptions()
{
    SKIP_OR_FAIL_FOR(support::programMissing(QStringLiteral("bash"), QStringLiteral("which runs the completion")));
    const QString problem = missing(longOptions(helpOptions()), QStringLiteral("--help"),
                                    completions({QStringLiteral("--")}), QStringLiteral("the completion of --"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void UsageTest::completedValues_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");

    // In a folder holding a.srt, b.xml, c.srt.txt, notes.txt, Title.ttf, Bold.OTF and the folder sub.
    QTest::newRow("input: names holding .srt or .xml, and folders")
        << QStringList{""} << QStringList{"a.srt", "b.xml", "c.srt.txt", "sub"};
    QTest::newRow("font: TrueType and OpenType, and folders")
        << QStringList{"--font", ""} << QStringList{"Bold.OTF", "Title.ttf", "sub"};
    QTest::newRow("font, short option, by prefix") << QStringList{"-f", "T"} << QStringList{"Title.ttf"};
    QTest::newRow("output: folders only") << QStringList{"-o", ""} << QStringList{"sub"};
    QTest::newRow("version file: folders only") << QStringList{"--dcp", "sub", "--vf", ""} << QStringList{"sub"};
    QTest::newRow("option by prefix") << QStringList{"--list-"} << QStringList{"--list-encodings"};
    QTest::newRow("standard") << QStringList{"--standard", ""} << QStringList{"interop", "smpte"};
    QTest::newRow("standard after =") << QStringList{"--standard", "=", "s"} << QStringList{"smpte"};
    QTest::newRow("standard right after =") << QStringList{"--standard", "="} << QStringList{"interop", "smpte"};
    QTest::newRow("colour") << QStringList{"-c", "y"} << QStringList{"yellow"};
    QTest::newRow("frame rate") << QStringList{"--frame-rate", "24"} << QStringList{"24", "24000/1001"};
    QTest::newRow("free text: nothing") << QStringList{"--title", ""} << QStringList{};
}

void UsageTest::completedValues()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    SKIP_OR_FAIL_FOR(support::programMissing(QStringLiteral("bash"), QStringLiteral("which runs the completion")));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"a.srt", "b.xml", "c.srt.txt", "notes.txt", "Title.ttf", "Bold.OTF"})
        QVERIFY(support::writeBytes(folder.filePath(QString::fromLatin1(name)), "x"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QCOMPARE(completions(words, folder.path()), expected);
}

// Every name that --list-encodings lists, aliases too.
void UsageTest::completedEncodings()
{
    SKIP_OR_FAIL_FOR(support::programMissing(QStringLiteral("bash"), QStringLiteral("which runs the completion")));
    QStringList names = support::runCli({QStringLiteral("--list-encodings")}).out.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    names.sort();
    QVERIFY(names.contains(QStringLiteral("windows-1252")));
    QCOMPARE(completions({QStringLiteral("--encoding"), QString()}), names);
}

QTEST_GUILESS_MAIN(UsageTest)
#include "tst_usage.moc"
