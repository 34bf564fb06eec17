#pragma once
// What each libFuzzer target does with its input, shared with the test that
// replays the inputs kept in tests/data/hostile. Each function throws
// std::runtime_error when the input is refused (a correct answer) and aborts
// when the program answers wrongly: a document it printed does not read back.
#include "dcpmod.h"
#include "finalCutPro.h"
#include "srt.h"

#include <cstdlib>

namespace hostileInput {

inline xmlWrite::Job fuzzJob()
{
    xmlWrite::Job job;
    job.title = QStringLiteral("Film");
    job.color = QStringLiteral("FFFFFFFF");
    job.size = QStringLiteral("40");
    job.position = QStringLiteral("9.0");
    job.separation = QStringLiteral("5.5");
    return job;
}

// Parses a document the program printed; aborts unless it reads back with the same root.
inline void readsBack(const QByteArray& printed, const xmlTree::Element& root)
{
    try {
        const xmlTree::Element back = xmlTree::parse(printed, QStringLiteral("printed.xml"));
        if (back.name != root.name || back.ns != root.ns)
            std::abort();
    } catch (const std::runtime_error&) {
        std::abort();
    }
}

inline void printSubtitle(const xmlWrite::SubtitleTable& cues)
{
    const QByteArray printed = xmlWrite::subtitleText(fuzzJob(), cues, QStringLiteral("id"));
    readsBack(printed, xmlTree::make(QStringLiteral("DCSubtitle")));
}

// An SRT file's bytes through decoding, parsing and the subtitle document.
inline void srt(const QByteArray& bytes)
{
    printSubtitle(srt::parse(srt::decode(bytes, QStringLiteral("fuzz.srt")), QStringLiteral("fuzz.srt")));
}

// A Final Cut Pro XML export's bytes through the reader and the subtitle document.
inline void finalCutPro(const QByteArray& bytes)
{
    printSubtitle(finalCutPro::parse(bytes, QStringLiteral("fuzz.xml")));
}

// The package input holds up to three documents separated by the byte 0x1D
// (which no XML document can hold): playlist, packing list, asset map. One
// that is empty or missing is that of a small valid package, so that each
// document can be fuzzed alone.
const char packageSeparator = '\x1d';

inline const QByteArray validPlaylist = QByteArrayLiteral(
    "<CompositionPlaylist xmlns=\"http://www.digicine.com/PROTO-ASDCP-CPL-20040511#\">"
    "<Id>urn:uuid:7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868</Id><ContentVersion><Id>urn:uuid:1</Id></ContentVersion>"
    "<ReelList><Reel><Id>urn:uuid:2</Id><AssetList><MainPicture><Id>urn:uuid:3</Id><EditRate>24 1</EditRate>"
    "<IntrinsicDuration>48</IntrinsicDuration><EntryPoint>0</EntryPoint><Duration>48</Duration></MainPicture>"
    "</AssetList></Reel></ReelList></CompositionPlaylist>");
inline const QByteArray validPackingList = QByteArrayLiteral(
    "<PackingList xmlns=\"http://www.digicine.com/PROTO-ASDCP-PKL-20040311#\">"
    "<Id>urn:uuid:ac0cde2b-52dd-4346-9c50-409b178b7818</Id><AssetList><Asset><Id>urn:uuid:3</Id><Size>1</Size>"
    "</Asset></AssetList></PackingList>");
inline const QByteArray validAssetMap = QByteArrayLiteral(
    "<AssetMap xmlns=\"http://www.digicine.com/PROTO-ASDCP-AM-20040311#\"><AssetList><Asset>"
    "<Id>urn:uuid:ac0cde2b-52dd-4346-9c50-409b178b7818</Id><ChunkList><Chunk><Path>PKL.xml</Path><Length>1</Length>"
    "</Chunk></ChunkList></Asset></AssetList></AssetMap>");

inline QByteArray printedPackageDocument(const xmlTree::Element& root, const QString& defaultUri)
{
    const QByteArray printed = xmlWrite::prettify(
        root, {defaultUri, {{dcpmod::ccUri, QStringLiteral("cc-cpl")}, {dcpmod::xsiUri, QStringLiteral("xsi")}}});
    readsBack(printed, root);
    return printed;
}

// The package check, the late-cue count and the three document builders, in
// memory. `kind` is "sub" or "cc".
inline void package(const QByteArray& bytes, const QString& kind)
{
    const QList<QByteArray> parts = bytes.split(packageSeparator);
    const auto part = [&](int i, const QByteArray& valid) {
        return parts.value(i).isEmpty() ? valid : parts[i];
    };
    const dcpmod::Plan plan =
        dcpmod::checkDocuments(kind, QStringLiteral("package"), {QStringLiteral("CPL.xml"), part(0, validPlaylist), {}},
                               {QStringLiteral("PKL.xml"), part(1, validPackingList), {}},
                               {QStringLiteral("ASSETMAP"), part(2, validAssetMap), {}});
    // The latest cue Interop times can carry meets the largest reels.
    dcpmod::cuesPastReel(plan.timing,
                         {{QStringLiteral("00:00:00:000"), QStringLiteral("00:00:01:000"), {QStringLiteral("a")}},
                          {QStringLiteral("00:00:00:000"), QStringLiteral("99:59:59:999"), {QStringLiteral("b")}}});
    const QByteArray subtitle = QByteArrayLiteral("<DCSubtitle/>\n");
    QVector<dcpmod::Asset> assets = {{QStringLiteral("urn:uuid:4"),
                                      QStringLiteral("4/subtitle.xml"),
                                      subtitle,
                                      QStringLiteral("4/subtitle.xml"),
                                      QStringLiteral("text/xml;asdcpKind=Subtitle"),
                                      {}}};
    const QByteArray playlist =
        printedPackageDocument(dcpmod::subtitlePlaylist(plan, QStringLiteral("urn:uuid:5"), assets.first().id,
                                                        dcpmod::digest(subtitle), QStringLiteral("en")),
                               dcpmod::cplUri);
    assets.append({QStringLiteral("urn:uuid:5"), QStringLiteral("CPL_SUB_5.xml"), playlist, QStringLiteral("package"),
                   QStringLiteral("text/xml;asdcpKind=CPL"), QStringLiteral("CPL_SUB_5.xml")});
    const QByteArray packingList = printedPackageDocument(dcpmod::packingList(plan, assets), dcpmod::pklUri);
    printedPackageDocument(dcpmod::assetMap(plan, assets, packingList.size()), dcpmod::amUri);
}

}  // namespace hostileInput
