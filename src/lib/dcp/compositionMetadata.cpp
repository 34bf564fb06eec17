/*
 * Edits the trees of an SMPTE playlist and of a packing list in place; nothing is written to disk
 * here. renewCompositionMetadata walks each reel's AssetList and gives every
 * CompositionMetadataAsset a fresh Id, and for subtitles it moves the language to the front of a
 * MainSubtitleLanguageList, which it creates when missing. commonTitle derives one title from
 * several playlist titles by field. setAnnotation then writes that title into the root's
 * AnnotationText, or removes the element when the title is empty.
 */
#include "dcp/compositionMetadata.h"


#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace dcp {

using xml::Element;
using xml::firstChild;

namespace {

const QString languageListName = QStringLiteral("MainSubtitleLanguageList");

bool isMetadata(const Element& element, const QString& name)
{
    return element.ns == metadataUri && element.name == name;
}

// The children of the composition metadata after its language list: the
// extension metadata and elements of other namespaces.
bool followsLanguageList(const Element& child)
{
    // The new list is inserted before the first such child, or at the end when there is none. It
    // therefore lands after every metadata or playlist-namespace child that comes before the
    // extensions.
    return isMetadata(child, QStringLiteral("ExtensionMetadataList")) ||
           (child.ns != metadataUri && child.ns != smpteCplUri);
}

Element& languageList(Element& metadata)
{
    auto& children = metadata.children;
    auto list = std::find_if(children.begin(), children.end(),
                             [](const Element& child) { return isMetadata(child, languageListName); });
    if (list != children.end())
        return *list;
    Element made = xml::make(languageListName);
    made.ns = metadataUri;
    // The iterator that insert returns points at the new element. The reference stays valid
    // because listFirst only changes its text afterwards.
    return *children.insert(std::find_if(children.begin(), children.end(), followsLanguageList), std::move(made));
}

// Puts `language` first in the list of the metadata, once.
void listFirst(Element& metadata, const QString& language)
{
    Element& list = languageList(metadata);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // SkipEmptyParts makes an empty or blank list yield no entries, so the result is just
    // `language`.
    QStringList languages = list.text.split(space, Qt::SkipEmptyParts);
    // Matches are removed case-insensitively and the argument's spelling is what gets kept. For
    // example, "fr EN de" with "en" becomes "en fr de".
    languages.erase(std::remove_if(languages.begin(), languages.end(),
                                   [&](const QString& listed) {
                                       return listed.compare(language, Qt::CaseInsensitive) == 0;
                                   }),
                    languages.end());
    languages.prepend(language);
    list.text = languages.join(QLatin1Char(' '));
}

bool isFieldEnd(QChar c)
{
    return c == QLatin1Char('_') || c.isSpace();
}

// Whether every title ends at `length` or goes on with a field's end.
bool endsFieldInAll(const QStringList& titles, int length)
{
    return std::all_of(titles.begin(), titles.end(), [&](const QString& title) {
        // No title is shorter than `length`, since it is their common prefix, so title[length] is
        // only read when a character exists there.
        return title.size() == length || isFieldEnd(title[length]);
    });
}

}  // namespace

void renewCompositionMetadata(Element& playlist, TrackKind kind, const QString& languageCode)
{
    QHash<QString, QString> renewed;  // old Id -> new
    for (Element* reel : reelsOf(playlist)) {
        Element* assets = firstChild(*reel, QStringLiteral("AssetList"));
        if (!assets)
            continue;
        for (Element& asset : assets->children) {
            if (!isMetadata(asset, QStringLiteral("CompositionMetadataAsset")))
                continue;
            if (Element* id = firstChild(asset, QStringLiteral("Id"))) {
                // A missing key default-constructs an empty string, so the first sighting of an
                // old Id creates the new one. Later reels reuse it. Trimming lets " X " and "X"
                // map together.
                QString& fresh = renewed[id->text.trimmed()];
                if (fresh.isEmpty())
                    fresh = urn(newUuid());
                id->text = fresh;
            }
            // This runs even when the asset has no Id.
            if (kind == TrackKind::subtitles)
                listFirst(asset, languageCode);
        }
    }
}

QString commonTitle(const QStringList& titles)
{
    if (titles.isEmpty())
        return QString();
    const QString& first = titles.first();
    int length = first.size();
    for (const QString& title : titles) {
        int same = 0;
        // `length` only shrinks, ending as the length of the prefix that every title shares with
        // the first.
        while (same < length && same < title.size() && title[same] == first[same])
            ++same;
        length = same;
    }
    // For "Film" and "Film (FR subtitles)" the prefix length is 4: one title ends there and the
    // other goes on with a space, so the result is "Film". A single title keeps its full length.
    if (endsFieldInAll(titles, length))
        return first.left(length);
    // For "F_FTR_EN-XX_51" and "F_FTR_EN-FR_51" the prefix "F_FTR_EN-" has length 9. Stepping back
    // stops at 6, after the "_", and the next loop drops that "_" to give "F_FTR".
    while (length > 0 && !isFieldEnd(first[length - 1]))
        --length;
    // The separators that end the last whole field are no part of the title.
    while (length > 0 && isFieldEnd(first[length - 1]))
        --length;
    return first.left(length);
}

void setAnnotation(Element& root, const QString& annotation)
{
    auto& children = root.children;
    // Only the first AnnotationText is matched, by name alone, whatever its namespace.
    auto existing = std::find_if(children.begin(), children.end(),
                                 [](const Element& child) { return child.name == QLatin1String("AnnotationText"); });
    if (annotation.isEmpty()) {
        if (existing != children.end())
            children.erase(existing);
        return;
    }
    if (existing != children.end()) {
        existing->text = annotation;
        return;
    }
    auto id = std::find_if(children.begin(), children.end(),
                           [](const Element& child) { return child.name == QLatin1String("Id"); });
    // The new element goes right after the first Id, or first of all when there is no Id.
    children.insert(id == children.end() ? children.begin() : id + 1,
                    xml::make(QStringLiteral("AnnotationText"), annotation));
}

}  // namespace dcp
