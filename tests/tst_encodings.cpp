/*
 * Tests the encoding table that core offers for reading text subtitles. encodingNames gives one
 * line per encoding: its names separated by single spaces, with the name stored in Encoding::name
 * first. encodingNamed looks an encoding up by any of those names. toText decodes a byte buffer of
 * a given length with the encoding found, and isSingleByte tells whether a lead byte stands alone.
 * Each data function feeds rows to the slot of the same name.
 */
#include "core/encodings.h"

#include <QtTest>

// The encodings a text subtitle file may be read in: found by any of their names,
// read the same whichever Qt the program is built with.
class EncodingsTest : public QObject {
    Q_OBJECT
private slots:
    void everyNameFindsItsEncoding();
    void decodes_data();
    void decodes();
    void singleByte_data();
    void singleByte();
};

// Each listed name, first or other, finds the encoding of its own line (no two
// encodings share a name once case and dashes are left aside), and each
// encoding has a converter on this machine.
void EncodingsTest::everyNameFindsItsEncoding()
{
    const QStringList lines = core::encodingNames();
    // A shorter table would mean encodings went missing from the list.
    QVERIFY(lines.size() >= 100);
    for (const QString& line : lines) {
        const QStringList names = line.split(QLatin1Char(' '));
        for (const QString& name : names) {
            const core::Encoding* encoding = core::encodingNamed(name);
            // Requiring the first name of the line, not just some encoding, is what catches one
            // name listed on two lines: its lookup would land on the other line.
            QVERIFY2(encoding && QLatin1String(encoding->name) == names.first(), qPrintable(name));
        }
        // Dereferencing is sound here because the inner loop has just verified that names.first()
        // is found.
        const core::Encoding& encoding = *core::encodingNamed(names.first());
        // One plain byte gives nonempty text only if the encoding has a working converter in this
        // build.
        QVERIFY2(!core::toText(encoding, "1", 1).isEmpty(), qPrintable(names.first()));
    }
    // Comparing the pointers shows that a spelling without the dash and in another case finds the
    // very same entry.
    QCOMPARE(core::encodingNamed(QStringLiteral("utf8")), core::encodingNamed(QStringLiteral("UTF-8")));
    QVERIFY(!core::encodingNamed(QStringLiteral("klingon")));
    // A name made only of dashes must find nothing once dashes are set aside.
    QVERIFY(!core::encodingNamed(QStringLiteral("--")));
}

void EncodingsTest::decodes_data()
{
    QTest::addColumn<QString>("encoding");
    // The name to look up, the bytes to decode and the text they must give.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("Windows-1251 by another name") << "cp1251" << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << "Привет";
    QTest::newRow("KOI8-R") << "KOI8-R" << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4") << "Привет";
    QTest::newRow("Shift_JIS as code page 932: 0x5C a backslash")
        << "Shift_JIS" << QByteArray("\x93\xFA\x96{\\") << "日本\\";
    QTest::newRow("GB18030 beyond the BMP") << "GB18030" << QByteArray("\x94\x39\xFC\x36\xD6\xD0") << "\U0001F600中";
    QTest::newRow("Big5") << "Big5" << QByteArray("\xA4\xA4\xA4\xE5") << "中文";
    QTest::newRow("EUC-KR, uchardet's name") << "EUC-KR" << QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE") << "한국어";
    QTest::newRow("ISO-2022-JP, stateful") << "ISO-2022-JP" << QByteArray("\x1B$BF|K\\8l\x1B(Bok") << "日本語ok";
    QTest::newRow("UTF-7") << "UTF-7" << QByteArray("D+AOk-j+AOA-") << "Déjà";
    QTest::newRow("Windows-1258 holds back a letter that an accent may follow")
        << "windows-1258" << QByteArray("Vi\xEAt") << "Viêt";
    QTest::newRow("TSCII: a byte gives four characters")
        << "TSCII" << QByteArray(20, '\x82') << QString::fromUtf8("ஸ்ரீ").repeated(20);
    // The size is passed because these bytes hold zeros, which would end a plain C string early;
    // the next row's mark switches to big-endian and does not appear in the text.
    QTest::newRow("UTF-16 without a mark: little-endian") << "UTF-16" << QByteArray("1\0\xE9\0", 4) << "1é";
    QTest::newRow("UTF-16 with a big-endian mark") << "UTF-16" << QByteArray("\xFE\xFF\0" "1\0\xE9", 6) << "1é";
    QTest::newRow("UTF-8 with a mark") << "UTF-8" << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9") << "café";
    // String literals are split after a hex escape so that a following letter that is a hex digit,
    // such as "b", is not read into the escape.
    QTest::newRow("a byte Windows-1252 leaves undefined: a C1 control")
        << "windows-1252" << QByteArray("a\x81" "b") << "a\u0081b";
    QTest::newRow("a byte ISO-8859-1 reads as a C1 control") << "ISO-8859-1" << QByteArray("\x97") << "\u0097";
    // A bad byte gives U+FFFD, and decoding resumes at the next byte; the next row shows the same
    // for a character cut short at the end.
    QTest::newRow("a byte that begins no character") << "UTF-8" << QByteArray("a\xFF" "b") << "a\uFFFDb";
    QTest::newRow("a character cut off by the end") << "Shift_JIS" << QByteArray("ab\x93") << "ab\uFFFD";
    QTest::newRow("ICU: SCSU") << "SCSU" << QByteArray("\x44\xE9\x6A\xE0\x20\x76\x75\x2C\x20\x12\x9F\xC0\xB8\xB2\xB5\xC2")
                               << "Déjà vu, Привет";
    QTest::newRow("ICU: BOCU-1") << "BOCU-1" << QByteArray("\x94\xD0\x76\x4F\xEA\xD0\x6D\x20\x4F\xF6\xC5") << "Déjà vu";
    QTest::newRow("ICU: HZ-GB-2312") << "HZ-GB-2312" << QByteArray("~{Dc:C~} ok") << "你好 ok";
    QTest::newRow("ICU: CESU-8") << "CESU-8" << QByteArray("\xED\xA0\xBD\xED\xB8\x80") << "\U0001F600";
    QTest::newRow("ICU: IBM-Thai") << "IBM-Thai" << QByteArray("\xAB\x9E\xBC\xAB\x67\xCB") << "สวัสดี";
    QTest::newRow("ICU: Adobe-Standard-Encoding") << "Adobe-Standard-Encoding" << QByteArray("fi\xD0") << "fi—";
}

void EncodingsTest::decodes()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const core::Encoding* found = core::encodingNamed(encoding);
    QVERIFY(found);
    // The explicit size makes every byte count, zeros included.
    QCOMPARE(core::toText(*found, bytes.constData(), bytes.size()), text);
}

// Whether a lead byte alone is a character or waits for the next.
void EncodingsTest::singleByte_data()
{
    QTest::addColumn<QString>("encoding");
    // True when a lead byte alone is a whole character.
    QTest::addColumn<bool>("single");
    QTest::newRow("Windows-1252") << "windows-1252" << true;
    QTest::newRow("ISO-8859-5") << "ISO-8859-5" << true;
    QTest::newRow("x-mac-cyrillic") << "MAC-CYRILLIC" << true;
    QTest::newRow("Shift_JIS") << "Shift_JIS" << false;
    QTest::newRow("Big5") << "Big5" << false;
    QTest::newRow("GB18030") << "GB18030" << false;
    QTest::newRow("EUC-TW") << "EUC-TW" << false;
    QTest::newRow("UTF-16LE") << "UTF-16LE" << false;
    QTest::newRow("CESU-8, read by ICU") << "CESU-8" << false;
}

void EncodingsTest::singleByte()
{
    QFETCH(QString, encoding);
    QFETCH(bool, single);
    // Each row's name must resolve, since the result is dereferenced unchecked.
    QCOMPARE(core::isSingleByte(*core::encodingNamed(encoding)), single);
}

QTEST_GUILESS_MAIN(EncodingsTest)
#include "tst_encodings.moc"
