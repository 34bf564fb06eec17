#include "handler.h"

#include <QtTest>

class HandlerTest : public QObject {
    Q_OBJECT
private slots:
    void hexColor_data();
    void hexColor();
    void unknownColourFails_data();
    void unknownColourFails();
    void typeOf_data();
    void typeOf();
    void completeFillsDefaults();
    void completeSplitsFont_data();
    void completeSplitsFont();
    void typedValuesStay();
};

void HandlerTest::hexColor_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << "" << "FFFFFFFF";
    QTest::newRow("white") << "white" << "FFFFFFFF";
    QTest::newRow("White") << "White" << "FFFFFFFF";
    QTest::newRow("yellow") << "yellow" << "FFFFFF00";
    QTest::newRow("Yellow") << "Yellow" << "FFFFFF00";
    QTest::newRow("black") << "black" << "FF000000";
    QTest::newRow("Black") << "Black" << "FF000000";
    QTest::newRow("hex upper") << "FF00FF00" << "FF00FF00";
    QTest::newRow("hex lower is upper-cased") << "80ffcc00" << "80FFCC00";
}

void HandlerTest::hexColor()
{
    QFETCH(QString, color);
    QFETCH(QString, value);
    QCOMPARE(handler::hexColor(color), value);
}

void HandlerTest::unknownColourFails_data()
{
    QTest::addColumn<QString>("color");
    QTest::newRow("WHITE") << "WHITE";
    QTest::newRow("red") << "red";
    QTest::newRow("six digits") << "FF00FF";
    QTest::newRow("hash form") << "#FF00FF00";
    QTest::newRow("spaces") << " white";
}

void HandlerTest::unknownColourFails()
{
    QFETCH(QString, color);
    try {
        handler::hexColor(color);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains(QLatin1Char('"') + color + QLatin1Char('"')), e.what());
        QVERIFY2(message.contains(QLatin1String("yellow")), e.what());
    }
}

void HandlerTest::typeOf_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::newRow("srt") << "film.srt" << "srt";
    QTest::newRow("xml") << "cut.xml" << "xml";
    QTest::newRow("upper-case SRT") << "film.SRT" << "";
    QTest::newRow("upper-case XML") << "cut.XML" << "";
    QTest::newRow("folder named .srt wins") << "/work/a.srt.d/cut.xml" << "srt";
    QTest::newRow("neither") << "film.txt" << "";
    QTest::newRow("empty") << "" << "";
}

void HandlerTest::typeOf()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QCOMPARE(handler::typeOf(file), type);
}

void HandlerTest::completeFillsDefaults()
{
    xmlWrite::Job job;
    job.type = QStringLiteral("srt");
    const xmlWrite::Job done = handler::complete(job);
    QCOMPARE(done.color, QStringLiteral("FFFFFFFF"));
    QCOMPARE(done.size, QStringLiteral("40"));
    QCOMPARE(done.position, QStringLiteral("9.0"));
    QCOMPARE(done.separation, QStringLiteral("5.5"));
    QCOMPARE(done.font, QString());
    QCOMPARE(done.path, QString());
}

void HandlerTest::completeSplitsFont_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("name");
    QTest::newRow("absolute with space") << "/Volumes/Fonts/Title Sans.ttf" << "Title Sans.ttf";
    QTest::newRow("relative") << "fonts/extra/A.ttf" << "A.ttf";
    QTest::newRow("bare") << "A.ttf" << "A.ttf";
}

void HandlerTest::completeSplitsFont()
{
    QFETCH(QString, font);
    QFETCH(QString, name);
    xmlWrite::Job job;
    job.font = font;
    const xmlWrite::Job done = handler::complete(job);
    QCOMPARE(done.font, name);
    QCOMPARE(done.path, font);
}

void HandlerTest::typedValuesStay()
{
    xmlWrite::Job job;
    job.size = QStringLiteral("52");
    job.position = QStringLiteral("9");
    job.separation = QStringLiteral("6");
    job.color = QStringLiteral("Yellow");
    const xmlWrite::Job done = handler::complete(job);
    QCOMPARE(done.size, QStringLiteral("52"));
    QCOMPARE(done.position, QStringLiteral("9"));
    QCOMPARE(done.separation, QStringLiteral("6"));
    QCOMPARE(done.color, QStringLiteral("FFFFFF00"));
}

QTEST_GUILESS_MAIN(HandlerTest)
#include "tst_handler.moc"
