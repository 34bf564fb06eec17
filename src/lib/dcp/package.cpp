#include "dcp/package.h"

#include "core/files.h"
#include "core/ids.h"
#include "core/report.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;

namespace {

bool isWholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    return digits.match(text).hasMatch();
}

}  // namespace

QString newUuid()
{
    return core::newId();
}

QString urn(const QString& uuid)
{
    return QStringLiteral("urn:uuid:") + uuid;
}

QString encryptedAsset(const Element& playlist)
{
    const QVector<const Element*> reels = reelsOf(playlist);
    for (int i = 0; i < reels.size(); ++i)
        if (const Element* assets = firstChild(*reels[i], QStringLiteral("AssetList")))
            for (const Element& asset : assets->children)
                if (firstChild(asset, QStringLiteral("KeyId")))
                    return QStringLiteral("the %1 of reel %2").arg(asset.name).arg(i + 1);
    return QString();
}

const Uris& urisOf(Standard standard)
{
    static const Uris interop{core::standardName(Standard::interop), cplUri, pklUri, amUri, ccUri};
    static const Uris smpte{core::standardName(Standard::smpte), smpteCplUri, smptePklUri, smpteAmUri, smpteTtUri};
    return standard == Standard::smpte ? smpte : interop;
}

QString trackName(TrackKind kind, Standard standard)
{
    if (kind != TrackKind::closedCaptions)
        return QStringLiteral("MainSubtitle");
    return standard == Standard::smpte ? QStringLiteral("ClosedCaption") : QStringLiteral("MainClosedCaption");
}

std::optional<TrackKind> trackKind(const xml::Element& asset)
{
    if (asset.name == QLatin1String("MainSubtitle"))
        return TrackKind::subtitles;
    if (asset.name == QLatin1String("MainClosedCaption") || asset.name == QLatin1String("ClosedCaption"))
        return TrackKind::closedCaptions;
    return std::nullopt;
}

QString documentKind(const QString& fileName)
{
    const QString name = fileName.toLower();
    const bool xml = name.endsWith(QLatin1String(".xml"));
    if (name.contains(QLatin1String(".bak")))
        return QString();
    if (name.contains(QLatin1String("assetmap")) && (xml || !name.contains(QLatin1Char('.'))))
        return assetMapKind;
    if (name.contains(QLatin1String("pkl")) && xml)
        return packingListKind;
    if (name.contains(QLatin1String("cpl")) && xml)
        return playlistKind;
    return QString();
}

bool isEarlierRun(const QString& fileName)
{
    // Only the names this program writes: a title may well begin with "Sub".
    static const QRegularExpression subtitlePlaylist(
        QStringLiteral("^cpl_sub_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.xml"),
        QRegularExpression::CaseInsensitiveOption);
    return subtitlePlaylist.match(fileName).hasMatch();
}

Timing timingOf(const Element& reel, int number, const QString& fileName)
{
    const Element* assets = firstChild(reel, QStringLiteral("AssetList"));
    if (!assets || assets->children.empty())
        fail(QStringLiteral("reel %1 in \"%2\" has no asset list (an AssetList with an asset) to take the track's "
                            "timing from")
                 .arg(number)
                 .arg(fileName));
    const Element* picture = firstChild(*assets, QStringLiteral("MainPicture"));
    if (!picture)
        picture = &assets->children.front();

    const auto field = [&](const QString& name, bool required) {
        const Element* child = firstChild(*picture, name);
        if (!child && required)
            fail(QStringLiteral("the %1 of reel %2 in \"%3\" has no %4").arg(picture->name).arg(number).arg(fileName, name));
        return child ? child->text : QString();
    };
    const auto wholeNumber = [&](const QString& name, const QString& text) {
        if (!isWholeNumber(text))
            fail(QStringLiteral("the %1 of reel %2 in \"%3\" has the %4 \"%5\"; expected a whole number of frames")
                     .arg(picture->name)
                     .arg(number)
                     .arg(fileName, name, text));
        return text.toLongLong();
    };

    Timing timing;
    const QString editRate = field(QStringLiteral("EditRate"), true);
    const std::optional<core::EditRate> rate = core::packageEditRate(editRate);
    if (!rate)
        fail(QStringLiteral("the %1 of reel %2 in \"%3\" has the EditRate \"%4\"; expected two whole numbers "
                            "such as \"24 1\"")
                 .arg(picture->name)
                 .arg(number)
                 .arg(fileName, editRate));
    timing.editRate = *rate;
    const QString intrinsic = field(QStringLiteral("IntrinsicDuration"), true);
    timing.intrinsicDuration = wholeNumber(QStringLiteral("IntrinsicDuration"), intrinsic);
    const QString duration = field(QStringLiteral("Duration"), false);
    if (!duration.isEmpty()) {
        timing.duration = wholeNumber(QStringLiteral("Duration"), duration);
        return timing;
    }
    const QString entryPoint = field(QStringLiteral("EntryPoint"), false);
    const qint64 entry = entryPoint.isEmpty() ? 0 : wholeNumber(QStringLiteral("EntryPoint"), entryPoint);
    if (entry > timing.intrinsicDuration)
        fail(QStringLiteral("the %1 of reel %2 in \"%3\" has the EntryPoint %4 beyond its IntrinsicDuration %5")
                 .arg(picture->name)
                 .arg(number)
                 .arg(fileName, entryPoint, intrinsic));
    timing.duration = timing.intrinsicDuration - entry;
    return timing;
}

QStringList documentNames(const QStringList& names, const QString& kind)
{
    QStringList found;
    for (const QString& name : names)
        if (documentKind(name) == kind)
            found << name;
    return found;
}

void refuseNonFile(const QString& dcpDir, const QString& kind)
{
    const QDir package(dcpDir);
    for (const QString& name : package.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (documentKind(name) != kind)
            continue;
        const QFileInfo entry(package.filePath(name));
        const QString what = entry.isDir()       ? QStringLiteral("a folder")
                             : entry.exists()    ? QStringLiteral("not a regular file")
                                                 : QStringLiteral("a symbolic link to \"%1\", which does not exist")
                                                    .arg(entry.symLinkTarget());
        fail(QStringLiteral("\"%1\" is %2; expected the package's %3, a file").arg(entry.filePath(), what, kind));
    }
}

QString documentName(const QString& dcpDir, const QStringList& names, const QString& kind, const QString& nameTest)
{
    const QStringList found = documentNames(names, kind);
    if (found.isEmpty())
        refuseNonFile(dcpDir, kind);
    if (found.isEmpty())
        fail(QStringLiteral("the package folder \"%1\" holds no %2 (%3)").arg(dcpDir, kind, nameTest));
    if (found.size() > 1)
        fail(QStringLiteral("the package folder \"%1\" holds %2 files that look like its %3 (%4); expected exactly one")
                 .arg(dcpDir)
                 .arg(found.size())
                 .arg(kind, found.join(QStringLiteral(", "))));
    return found.first();
}

Document readDocument(const QString& dcpDir, const QString& name)
{
    return Document{name, core::readFile(QDir(dcpDir).filePath(name)), {}};
}

}  // namespace dcp
