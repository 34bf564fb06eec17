#include "dcp/summary.h"

#include "dcp/composition.h"
#include "core/report.h"

#include <QDir>
#include <QFileInfo>

namespace dcp {

using core::fail;
using xml::Element;

namespace {

// The package's one asset map, read and parsed.
Element assetMapOf(const QString& dcpDir, const QStringList& names, QByteArray* bytes)
{
    const QString name =
        documentName(dcpDir, names, assetMapKind, QStringLiteral("a file named ASSETMAP or ASSETMAP.xml"));
    *bytes = readDocument(dcpDir, name).bytes;
    return xml::parse(*bytes, QDir(dcpDir).filePath(name));
}

QString aspectRatioOf(const Element& reel)
{
    const Element* assets = xml::firstChild(reel, QStringLiteral("AssetList"));
    const Element* picture = assets ? xml::firstChild(*assets, QStringLiteral("MainPicture")) : nullptr;
    return picture ? xml::childText(*picture, QStringLiteral("ScreenAspectRatio")) : QString();
}

CompositionSummary summaryOf(const QString& dcpDir, const Composition& composition)
{
    const Element& root = composition.playlist.root;
    CompositionSummary summary;
    summary.id = xml::childText(root, QStringLiteral("Id"));
    summary.title = xml::childText(root, QStringLiteral("ContentTitleText"));
    summary.fileName = composition.playlist.fileName;
    const QVector<const Element*> reels = reelsOf(root);
    summary.reels = reels.size();
    for (int i = 0; i < reels.size(); ++i) {
        const Timing timing = timingOf(*reels[i], i + 1, QDir(dcpDir).filePath(summary.fileName));
        summary.duration += timing.duration;
        if (i == 0) {
            summary.editRate = timing.editRate;
            summary.aspectRatio = aspectRatioOf(*reels[i]);
        }
    }
    summary.encrypted = !encryptedAsset(root).isEmpty();
    summary.subtitling = composition.subtitling;
    return summary;
}

}  // namespace

Summary summarize(const QString& dcpDir)
{
    if (dcpDir.isEmpty() || !QFileInfo(dcpDir).isDir())
        fail(QStringLiteral("the package folder \"%1\" does not exist").arg(dcpDir));
    const QStringList names = QDir(dcpDir).entryList(QDir::Files, QDir::Name);
    QByteArray assetMap;
    Summary summary;
    summary.standard = assetMapOf(dcpDir, names, &assetMap).ns == smpteAmUri ? Standard::smpte : Standard::interop;
    const QVector<Composition> compositions =
        classify(dcpDir, packageDocuments(dcpDir, names, summary.standard).playlists, assetMap);
    for (const Composition& composition : compositions)
        summary.compositions.append(summaryOf(dcpDir, composition));
    for (CompositionSummary& composition : summary.compositions)
        if (composition.subtitling)
            for (const CompositionSummary& other : summary.compositions)
                if (other.fileName == composition.subtitling->original)
                    composition.originalId = other.id;
    return summary;
}

QString frameRateText(const core::EditRate& editRate)
{
    if (editRate.denominator == 1)
        return QString::number(editRate.numerator);
    return QStringLiteral("%1/%2").arg(editRate.numerator).arg(editRate.denominator);
}

}  // namespace dcp
