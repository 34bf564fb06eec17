// Runs kestrane-cli as a user would and checks what it writes and says.

#include <QtTest>

namespace {

struct Run {
    int exitCode;
    QString out;
    QString err;
};

Run runCli(const QStringList& arguments, const QString& workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(KESTRANE_CLI), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("kestrane-cli did not finish")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QString data(const QString& name)
{
    return QStringLiteral(KESTRANE_TEST_DATA "/") + name;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void convertsSrtExactly();
    void usageErrors_data();
    void usageErrors();
    void jobFailuresWriteNothing_data();
    void jobFailuresWriteNothing();
    void realFilesConvertOrFailClearly_data();
    void realFilesConvertOrFailClearly();
};

void CliTest::convertsSrtExactly()
{
    QTemporaryDir dir;
    // The copy takes a name without the space.
    const QString font = dir.filePath(QStringLiteral("Title Sans.ttf"));
    const QByteArray fontBytes("\0\1\0\0FONT", 8);
    QFile fontFile(font);
    QVERIFY(fontFile.open(QIODevice::WriteOnly) && fontFile.write(fontBytes) == fontBytes.size());
    fontFile.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));

    const Run run = runCli({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-t"), QStringLiteral("Le Phare"),
                            QStringLiteral("-l"), QStringLiteral("fr"), QStringLiteral("-c"), QStringLiteral("Yellow"),
                            QStringLiteral("-s"), QStringLiteral("42"), QStringLiteral("-p"), QStringLiteral("10"),
                            QStringLiteral("-e"), QStringLiteral("5"), QStringLiteral("-f"), font, data(QStringLiteral("srt/sample.srt"))},
                           dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());

    const QStringList made = entries(dir.filePath(QStringLiteral("out")));
    QCOMPARE(made.size(), 1);
    const QString id = made.first();
    const QString folder = dir.filePath(QStringLiteral("out/") + id);
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("Title_Sans.ttf"), QStringLiteral("subtitle.xml")}));
    QCOMPARE(contents(folder + QStringLiteral("/Title_Sans.ttf")), fontBytes);
    QCOMPARE(contents(folder + QStringLiteral("/subtitle.xml")),
             contents(data(QStringLiteral("srt/sample.expected.xml"))).replace("@ID@", id.toUtf8()));

    const QString input = data(QStringLiteral("srt/sample.srt"));
    QCOMPARE(run.out, QStringLiteral("Entering SRT Mode...\n\nInput: %1\nOutput: out\nTitle: Le Phare\nlanguage: fr\n"
                                     "%1, line 14: the cue at line 10 has more than two text lines; only the first two are kept\n"
                                     "Subtitle has been created!\nFilename is: %2\n\n")
                          .arg(input, id));
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no input") << QStringList{} << "kestrane-cli: no INPUT given";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("a.srt")} << "kestrane-cli: Unknown option 'bogus'.";
    QTest::newRow("upper-case extension") << QStringList{QStringLiteral("film.SRT")}
                                          << "kestrane-cli: the type of \"film.SRT\" is not recognised";
    QTest::newRow("two inputs") << QStringList{QStringLiteral("a.srt"), QStringLiteral("b.srt")} << "kestrane-cli: more than one INPUT given";
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run run = runCli(arguments, dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("Usage:")), qPrintable(run.err));
    QCOMPARE(entries(dir.path()), QStringList());
}

void CliTest::jobFailuresWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString sample = data(QStringLiteral("srt/sample.srt"));
    QTest::newRow("missing input") << QStringList{QStringLiteral("missing.srt")}
                                   << "kestrane-cli: error: cannot read \"missing.srt\": No such file or directory\n";
    QTest::newRow("unknown colour") << QStringList{QStringLiteral("-c"), QStringLiteral("WHITE"), sample}
                                    << "kestrane-cli: error: the colour \"WHITE\" is not recognised: use white, White, yellow, "
                                       "Yellow, black, Black or eight hexadecimal digits, alpha first (such as FFFFFF00)\n";
    QTest::newRow("fractional size") << QStringList{QStringLiteral("-s"), QStringLiteral("40.5"), sample}
                                     << "kestrane-cli: error: size \"40.5\" is not a positive whole number\n";
    QTest::newRow("missing font") << QStringList{QStringLiteral("-f"), QStringLiteral("nofont.ttf"), sample}
                                  << "kestrane-cli: error: cannot read the font file \"nofont.ttf\"\n";
    QTest::newRow("missing output") << QStringList{QStringLiteral("-o"), QStringLiteral("nowhere"), sample}
                                    << "kestrane-cli: error: the output folder \"nowhere\" does not exist\n";
}

void CliTest::jobFailuresWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run run = runCli(arguments, dir.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, message);
    QCOMPARE(entries(dir.path()), QStringList());
}

void CliTest::realFilesConvertOrFailClearly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");  // empty: the file converts to a valid document
    QTest::newRow("lone CR line ends") << "go-astisub_example-in-carriage-return.srt" << "";
    QTest::newRow("html entities") << "go-astisub_example-in-html-entities.srt" << "";
    QTest::newRow("styled") << "go-astisub_example-in-styled.srt" << "";
    QTest::newRow("UTF-16LE") << "pysrt_bom-utf-16-le.srt" << "";
    QTest::newRow("UTF-8 BOM, long cues") << "pysrt_bom-utf-8.srt" << "";
    QTest::newRow("cues without text") << "pysrt_empty.srt" << "";
    QTest::newRow("Windows-1252") << "pysrt_windows-1252.srt" << "";
    QTest::newRow("times without ms") << "go-astisub_example-in.srt" << ", line 2: cannot read the timing line \"00:01:39 --> 00:01:41,04\"";
    QTest::newRow("coordinates, markup, alignment") << "pysrt_capability_tester.srt" << "";
    QTest::newRow("no cue numbers") << "pysrt_no-indexes.srt" << "";
}

void CliTest::realFilesConvertOrFailClearly()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);
    if (!QFileInfo::exists(fixtures + QStringLiteral("/srt")))
        QSKIP("the shared fixtures folder is absent");
    QTemporaryDir dir;
    const QString input = fixtures + QStringLiteral("/srt/") + file;
    const Run run = runCli({input}, dir.path());
    if (!error.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("kestrane-cli: error: ") + input + error), qPrintable(run.err));
        QCOMPARE(entries(dir.path()), QStringList());
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList made = entries(dir.path());
    QCOMPARE(made.size(), 1);
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        QSKIP("xmllint is not installed; the document was not checked against the schema");
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                                              fixtures + QStringLiteral("/xsd/DCSubtitle.v1.mattsson.xsd"),
                                              dir.filePath(made.first() + QStringLiteral("/subtitle.xml"))});
    QVERIFY(xmllint.waitForFinished(60000));
    QVERIFY2(xmllint.exitCode() == 0, xmllint.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
