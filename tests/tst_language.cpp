#include "core/language.h"

#include <QtEndian>
#include <QtTest>

#include <stdexcept>

class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void ownNameFromTranslation_data();
    void ownNameFromTranslation();
    void missingData_data();
    void missingData();
};

void LanguageTest::resolve_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tag");  // "" for a language not recognised
    QTest::newRow("two-letter code") << "fr" << "fr";
    QTest::newRow("two-letter code, upper case") << "FR" << "fr";
    QTest::newRow("bibliographic code") << "fre" << "fr";
    QTest::newRow("terminology code, upper case") << "FRA" << "fr";
    QTest::newRow("bibliographic code, another language") << "ger" << "de";
    QTest::newRow("three letters only") << "gsw" << "gsw";
    QTest::newRow("code beyond ISO 639-2") << "yue" << "yue";
    QTest::newRow("spaces around") << "  de  " << "de";
    QTest::newRow("tag with region") << "fr-CA" << "fr-CA";
    QTest::newRow("tag in odd letter case") << "PT-br" << "pt-BR";
    QTest::newRow("tag as a locale name") << "pt_BR" << "pt-BR";
    QTest::newRow("tag with a three-letter code") << "fre-CA" << "fr-CA";
    QTest::newRow("tag with script and region") << "sr-latn-rs" << "sr-Latn-RS";
    QTest::newRow("tag with an area code") << "es-419" << "es-419";
    QTest::newRow("tag with a variant") << "ca-ES-Valencia" << "ca-ES-valencia";
    QTest::newRow("English name") << "French" << "fr";
    QTest::newRow("English name, lower case") << "german" << "de";
    QTest::newRow("second English name") << "Flemish" << "nl";
    QTest::newRow("English name from the locales") << "Greek" << "el";
    QTest::newRow("English name beyond ISO 639-2") << "Yue Chinese" << "yue";
    QTest::newRow("own name") << "Français" << "fr";
    QTest::newRow("own name, upper case") << "FRANÇAIS" << "fr";
    QTest::newRow("own name, German") << "Deutsch" << "de";
    QTest::newRow("own name, Dutch") << "nederlands" << "nl";
    QTest::newRow("second own name") << "castellano" << "es";
    QTest::newRow("own name in another script") << "Ελληνικά" << "el";
    QTest::newRow("constructed language") << "Klingon" << "tlh";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces") << "   " << "";
    QTest::newRow("unknown code") << "xx" << "";
    QTest::newRow("unknown name") << "Klingonese" << "";
    QTest::newRow("unknown region") << "fr-XX" << "";
    QTest::newRow("region that is no ISO 3166 code") << "en-UK" << "";
    QTest::newRow("unknown script") << "sr-Abcd" << "";
    QTest::newRow("subtag too short for a variant") << "fr-CA-x" << "";
    QTest::newRow("code and more") << "fr; drop" << "";
}

void LanguageTest::resolve()
{
    QFETCH(QString, typed);
    QFETCH(QString, tag);
    const core::Language language = core::resolveLanguage(typed);
    QCOMPARE(language.typed, typed);
    QCOMPARE(language.tag, tag);
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), qPrintable(path));
}

// A gettext catalogue of one translation, its words in the given byte order.
QByteArray catalogue(bool bigEndian, const QByteArray& original, const QByteArray& translated)
{
    QByteArray bytes;
    const auto word = [&](quint32 value) {
        char four[4];
        if (bigEndian)
            qToBigEndian(value, four);
        else
            qToLittleEndian(value, four);
        bytes.append(four, 4);
    };
    const quint32 strings = 7 * 4 + 2 * 8;  // after the header and both tables
    for (quint32 value : {0x950412deU, 0U, 1U, 28U, 36U, 0U, 0U})
        word(value);
    word(quint32(original.size()));
    word(strings);
    word(quint32(translated.size()));
    word(strings + quint32(original.size()) + 1);
    return bytes + original + '\0' + translated + '\0';
}

}  // namespace

void LanguageTest::ownNameFromTranslation_data()
{
    QTest::addColumn<QByteArray>("catalogue");  // of the "xq" locale, "" for none
    QTest::addColumn<QString>("tag");           // that "Xiqish" gives
    const QByteArray english("Ixqa; Ixqish"), own("Xiqa; Xiqish");
    QTest::newRow("little-endian catalogue") << catalogue(false, english, own) << "xq";
    QTest::newRow("big-endian catalogue") << catalogue(true, english, own) << "xq";
    QTest::newRow("translation of another name") << catalogue(false, "Ixqa", own) << "";
    QTest::newRow("catalogue cut short") << catalogue(false, english, own).left(40) << "";
    QTest::newRow("not a catalogue") << QByteArray("Xiqa; Xiqish") << "";
    QTest::newRow("no catalogue") << QByteArray() << "";
}

// Own names come from the catalogue of the language's locale; a catalogue
// that is missing or damaged only leaves them out.
void LanguageTest::ownNameFromTranslation()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QString, tag);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("iso_639-2.json")),
              R"({"639-2": [{"alpha_2": "xq", "alpha_3": "xqa", "name": "Ixqa; Ixqish"}]})");
    writeFile(dir.filePath(QStringLiteral("iso_639-3.json")), R"({"639-3": [{"alpha_3": "xqb", "name": "Ixqb"}]})");
    writeFile(dir.filePath(QStringLiteral("iso_15924.json")), R"({"15924": [{"alpha_4": "Latn"}]})");
    writeFile(dir.filePath(QStringLiteral("iso_3166-1.json")), R"({"3166-1": [{"alpha_2": "CA"}]})");
    const QString locales = dir.filePath(QStringLiteral("locale"));
    QVERIFY(QDir().mkpath(locales + QStringLiteral("/xq_CA/LC_MESSAGES")));
    if (!catalogue.isEmpty())
        writeFile(locales + QStringLiteral("/xq_CA/LC_MESSAGES/iso_639-2.mo"), catalogue);

    const core::LanguageTables tables = core::loadLanguages(dir.path(), locales);
    QCOMPARE(core::resolveLanguage(QStringLiteral("xiqish"), tables).tag, tag);
    QCOMPARE(core::resolveLanguage(QStringLiteral("Ixqish"), tables).tag, QStringLiteral("xq"));
    QCOMPARE(core::resolveLanguage(QStringLiteral("XQA-latn-ca"), tables).tag, QStringLiteral("xq-Latn-CA"));
    QCOMPARE(core::resolveLanguage(QStringLiteral("ixqb"), tables).tag, QStringLiteral("xqb"));
}

void LanguageTest::missingData_data()
{
    QTest::addColumn<QString>("table");     // the table that is broken
    QTest::addColumn<QByteArray>("bytes");  // its content, "" for no file
    QTest::addColumn<QString>("message");
    QTest::newRow("no ISO 639-2 table") << "639-2" << QByteArray()
                                        << "cannot read the language data \"DIR/iso_639-2.json\": No such file or "
                                           "directory; install the iso-codes package";
    QTest::newRow("damaged ISO 639-3 table")
        << "639-3" << QByteArray("{\"639-3\": [")
        << "the language data \"DIR/iso_639-3.json\" holds no ISO 639-3 table; reinstall the iso-codes package";
    QTest::newRow("no regions") << "3166-1" << QByteArray()
                                << "cannot read the language data \"DIR/iso_3166-1.json\"";
}

void LanguageTest::missingData()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList tables = {QStringLiteral("639-2"), QStringLiteral("639-3"), QStringLiteral("15924"),
                                QStringLiteral("3166-1")};
    const QStringList codes = {QStringLiteral("alpha_3"), QStringLiteral("alpha_3"), QStringLiteral("alpha_4"),
                               QStringLiteral("alpha_2")};
    for (int i = 0; i < tables.size(); ++i) {
        const QByteArray whole = QStringLiteral("{\"%1\": [{\"%2\": \"abc\"}]}").arg(tables[i], codes[i]).toUtf8();
        if (tables[i] != table || !bytes.isEmpty())
            writeFile(dir.filePath(QStringLiteral("iso_%1.json").arg(tables[i])), tables[i] == table ? bytes : whole);
    }
    try {
        core::loadLanguages(dir.path(), dir.path());
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        const QString expected = QString(message).replace(QLatin1String("DIR"), dir.path());
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(expected), e.what());
    }
}

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
