#include "core/language.h"

#include "core/report.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace core {

using core::fail;

namespace {

// The entries of the iso-codes table of `standard` ("639-2"), from its file in `folder`.
QJsonArray isoTable(const QString& folder, const QString& standard)
{
    const QString path = QDir(folder).filePath(QStringLiteral("iso_%1.json").arg(standard));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the language data \"%1\": %2; install the iso-codes package")
                 .arg(path, file.errorString()));
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value(standard).toArray();
    if (entries.isEmpty())
        fail(QStringLiteral("the language data \"%1\" holds no ISO %2 table; reinstall the iso-codes package")
                 .arg(path, standard));
    return entries;
}

QString field(const QJsonValue& entry, const char* name)
{
    return entry.toObject().value(QLatin1String(name)).toString();
}

// iso-codes names a language by one or more names separated by ";" ("Spanish; Castilian").
void addNames(LanguageTables& tables, const QString& names, const QString& subtag)
{
    for (const QString& name : names.split(QLatin1Char(';'))) {
        const QString key = name.simplified().toCaseFolded();
        if (!key.isEmpty() && !tables.names.contains(key))
            tables.names.insert(key, subtag);
    }
}

// Every code of each ISO 639 language leads to its subtag: the two-letter
// code where it has one, else the three-letter one. Entries such as
// "qaa-qtz", a range kept for local use, name no language.
void addLanguages(LanguageTables& tables, const QJsonArray& entries)
{
    for (const QJsonValue& entry : entries) {
        const QString alpha3 = field(entry, "alpha_3");
        if (alpha3.size() != 3)
            continue;
        const QString alpha2 = field(entry, "alpha_2");
        const QString subtag = alpha2.isEmpty() ? alpha3 : alpha2;
        for (const QString& code : {alpha2, alpha3, field(entry, "bibliographic")})
            if (!code.isEmpty() && !tables.codes.contains(code))
                tables.codes.insert(code, subtag);
        addNames(tables, field(entry, "name"), subtag);
    }
}

QSet<QString> codesOf(const QJsonArray& entries, const char* name)
{
    QSet<QString> codes;
    for (const QJsonValue& entry : entries)
        codes.insert(field(entry, name));
    return codes;
}

// Qt's English name of each language it has a locale for, and the name each
// of those locales gives its language ("Deutsch", "français canadien").
void addLocaleNames(LanguageTables& tables)
{
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        const QString subtag = tables.codes.value(locale.name().section(QLatin1Char('_'), 0, 0));
        if (subtag.isEmpty())
            continue;
        addNames(tables, QLocale::languageToString(locale.language()), subtag);
        addNames(tables, locale.nativeLanguageName(), subtag);
    }
}

// The translation of `original` in a compiled gettext catalogue (.mo): a
// header of 32-bit words in the writer's byte order (magic number, revision,
// count, offsets of the original and translated string tables), each table
// entry a length and an offset. "" when the catalogue holds none or is not one.
QString translation(const QByteArray& catalogue, const QByteArray& original)
{
    const auto* bytes = reinterpret_cast<const uchar*>(catalogue.constData());
    const qint64 size = catalogue.size();
    if (size < 20)
        return {};
    const bool little = qFromLittleEndian<quint32>(bytes) == 0x950412deU;
    if (!little && qFromBigEndian<quint32>(bytes) != 0x950412deU)
        return {};
    const auto word = [&](qint64 at) -> qint64 {
        if (at < 0 || at + 4 > size)
            return -1;
        return little ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    const auto string = [&](qint64 table, qint64 i) {
        const qint64 length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (length < 0 || offset < 0 || offset + length > size)
            return QByteArray();
        return QByteArray::fromRawData(catalogue.constData() + offset, int(length));
    };
    const qint64 count = word(8), originals = word(12), translations = word(16);
    for (qint64 i = 0; i < count && i * 8 < size; ++i)
        if (string(originals, i) == original)
            return QString::fromUtf8(string(translations, i));
    return {};
}

// Each language's own name as iso-codes' translation into that language
// gives it ("Español; Castellano"): the catalogue of the locale folder named
// by its code ("es", "pt_BR", "sr@latin") translates its English name.
void addTranslatedNames(LanguageTables& tables, const QJsonArray& entries, const QString& localeFolder)
{
    QHash<QString, QString> englishNames;  // by subtag
    for (const QJsonValue& entry : entries)
        englishNames.insert(tables.codes.value(field(entry, "alpha_3")), field(entry, "name"));
    static const QRegularExpression localeSuffix(QStringLiteral("[_@].*$"));
    const QDir folder(localeFolder);
    for (const QString& locale : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString subtag = tables.codes.value(QString(locale).remove(localeSuffix));
        const QString english = englishNames.value(subtag);
        if (english.isEmpty())
            continue;
        QFile catalogue(folder.filePath(locale + QStringLiteral("/LC_MESSAGES/iso_639-2.mo")));
        if (catalogue.open(QIODevice::ReadOnly))
            addNames(tables, translation(catalogue.readAll(), english.toUtf8()), subtag);
    }
}

bool isLetters(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); });
}

bool isDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// `text` as a language tag in its usual letter case: a language code, then
// an optional script ("Latn"), region ("CA", or three digits of the UN's
// area codes) and variants ("1996", "valencia"); "" when it is not one.
// "_" is read as "-", as locale names write it ("pt_BR").
QString canonicalTag(const QString& text, const LanguageTables& tables)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{1,8})*$"));
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    if (!form.match(text).hasMatch())
        return {};
    const QStringList subtags = text.split(separator);
    QStringList tag{tables.codes.value(subtags.first().toLower())};
    if (tag.first().isEmpty())
        return {};
    int i = 1;
    if (i < subtags.size() && subtags[i].size() == 4 && isLetters(subtags[i])) {
        const QString script = subtags[i].left(1).toUpper() + subtags[i].mid(1).toLower();
        if (!tables.scripts.contains(script))
            return {};
        tag << script;
        ++i;
    }
    if (i < subtags.size() && subtags[i].size() == 2 && isLetters(subtags[i])) {
        if (!tables.regions.contains(subtags[i].toUpper()))
            return {};
        tag << subtags[i++].toUpper();
    } else if (i < subtags.size() && subtags[i].size() == 3 && isDigits(subtags[i])) {
        tag << subtags[i++];
    }
    for (; i < subtags.size(); ++i) {
        const QString& variant = subtags[i];
        if (variant.size() < 5 && !(variant.size() == 4 && variant.front().isDigit()))
            return {};
        tag << variant.toLower();
    }
    return tag.join(QLatin1Char('-'));
}

}  // namespace

LanguageTables loadLanguages(const QString& isoCodesFolder, const QString& localeFolder, LanguageExtent extent)
{
    LanguageTables tables;
    const QJsonArray iso639 = isoTable(isoCodesFolder, QStringLiteral("639-2"));
    addLanguages(tables, iso639);
    addLocaleNames(tables);
    // What comes later takes no name or code already taken: the complete
    // tables recognise what the common ones do alike, and languages beyond
    // ISO 639-2 take no common name from one that has a two-letter code.
    if (extent == LanguageExtent::complete) {
        addTranslatedNames(tables, iso639, localeFolder);
        addLanguages(tables, isoTable(isoCodesFolder, QStringLiteral("639-3")));
    }
    tables.scripts = codesOf(isoTable(isoCodesFolder, QStringLiteral("15924")), "alpha_4");
    tables.regions = codesOf(isoTable(isoCodesFolder, QStringLiteral("3166-1")), "alpha_2");
    return tables;
}

Language resolveLanguage(const QString& typed, const LanguageTables& tables)
{
    const QString text = typed.trimmed();
    Language language{typed, QString()};
    if (text.isEmpty())
        return language;
    language.tag = canonicalTag(text, tables);
    if (language.tag.isEmpty())
        language.tag = tables.names.value(text.simplified().toCaseFolded());
    return language;
}

Language resolveLanguage(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return Language{typed, QString()};
    const QString isoCodesFolder = QStringLiteral("/usr/share/iso-codes/json");
    const QString localeFolder = QStringLiteral("/usr/share/locale");
    static const LanguageTables common = loadLanguages(isoCodesFolder, localeFolder, LanguageExtent::common);
    const Language found = resolveLanguage(typed, common);
    if (found.recognised())
        return found;
    static const LanguageTables complete = loadLanguages(isoCodesFolder, localeFolder, LanguageExtent::complete);
    return resolveLanguage(typed, complete);
}

QString unrecognisedLanguage(const QString& typed)
{
    return QStringLiteral("the language \"%1\" is not recognised: give its ISO 639 code, its language tag, or its name "
                          "in English or in the language itself, such as \"fr\", \"fre\", \"fr-CA\", \"French\" or "
                          "\"Français\"")
        .arg(typed);
}

}  // namespace core
