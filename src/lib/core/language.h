#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Recognises the language a user types: an ISO 639 code, a language tag, or
// the language's name in English or in the language itself, in any letter
// case. The codes and English names come from the iso-codes tables of ISO
// 639-2 and 639-3, the languages' own names from Qt's locale data and from
// iso-codes' translations of those tables.
namespace core {

// A language as a job names it.
struct Language {
    QString typed;  // exactly as typed
    QString tag;    // its language tag ("fr", "fr-CA", "gsw"); "" when none was given or it is not recognised

    // Whether anything but white space was typed.
    bool given() const { return !typed.trimmed().isEmpty(); }
    bool recognised() const { return !tag.isEmpty(); }
    // The tag that labels a track or a document that needs one: "en" when no language was given.
    QString tagOrEnglish() const { return recognised() ? tag : QStringLiteral("en"); }
};

// What recognising reads, from the iso-codes data and Qt's locales.
struct LanguageTables {
    QHash<QString, QString> codes;  // every ISO 639 code, lower-case, to the language's subtag in a tag
    QHash<QString, QString> names;  // every English and own name, case-folded, to the same subtag
    QSet<QString> scripts;          // ISO 15924 codes, such as "Latn"
    QSet<QString> regions;          // ISO 3166-1 codes, such as "CA"
};

// How much `load` reads: the languages of ISO 639-2 with their English
// names and the names of Qt's locales; or besides those the names of
// iso-codes' translations and the languages of ISO 639-3, which take most
// of the reading time.
enum class LanguageExtent { common, complete };

// Reads the tables from the iso-codes JSON files in `isoCodesFolder` (which
// must be there; throws naming the file and the package to install) and the
// translations in `localeFolder` (a language without one keeps its other names).
LanguageTables loadLanguages(const QString& isoCodesFolder, const QString& localeFolder, LanguageExtent extent = LanguageExtent::complete);

// The language `typed` names, by `tables`. A code gives the subtag a tag
// uses: the two-letter code where the language has one ("fre", "fra" and
// "FR" give "fr"), else its three-letter code. A tag ("fr-CA", "pt_BR",
// "sr-Latn-RS") must have a known language, script and region, and is
// written in its usual letter case. Codes are tried before names.
Language resolveLanguage(const QString& typed, const LanguageTables& tables);

// The same with the system's tables (/usr/share/iso-codes/json and
// /usr/share/locale), read once, on the first call that needs them: the
// common ones first, the complete ones only for a text that those do not
// recognise.
Language resolveLanguage(const QString& typed);

// The refusal of a language that is not recognised: names what was typed and
// gives examples of what is.
QString unrecognisedLanguage(const QString& typed);

}  // namespace core
