#pragma once
// What each libFuzzer target does with its input, shared with the test that
// replays the inputs kept in tests/data/hostile. Each function throws
// std::runtime_error when the input is refused, a correct answer when the
// message names the file, and WrongAnswer when the program answers wrongly:
// a refusal that does not name the file, or a printed document that does not
// read back. The fuzz targets let WrongAnswer escape, which ends the run.
#include "cinema/document.h"
#include "dcp/check.h"
#include "dcp/dcpmod.h"
#include "fcp/finalCutPro.h"
#include "mxf/timedTextRead.h"
#include "subtitle/smpteDocument.h"
#include "srt/srt.h"
#include "ass/ass.h"
#include "ttml/ttml.h"
#include "vtt/vtt.h"
#include "xml/printer.h"
#include "subtitle/xmlWrite.h"

#include <QXmlStreamReader>

#include <stdexcept>
#include <string>

namespace hostileInput {

struct WrongAnswer : std::logic_error {
    using std::logic_error::logic_error;
};

// Runs `read`; a refusal must name the file it refuses (one of `fileNames`),
// or the user could not act on it.
template <typename Read> void refusalNames(const QStringList& fileNames, Read read)
{
    try {
        read();
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        for (const QString& fileName : fileNames)
            if (message.contains(fileName))
                throw;
        throw WrongAnswer(std::string("a refusal that names no file: ") + e.what());
    }
}

inline subtitle::Style fuzzStyle()
{
    subtitle::Style style;
    style.title = QStringLiteral("Film");
    style.color = QStringLiteral("FFFFFFFF");
    style.size = QStringLiteral("40");
    style.position = QStringLiteral("9.0");
    style.upperPosition = QStringLiteral("14.5");
    return style;
}

// Parses a document the program printed, which must read back with the same root.
inline void readsBack(const QByteArray& printed, const xml::Element& root)
{
    xml::Element back;
    try {
        back = xml::parse(printed, QStringLiteral("printed.xml"));
    } catch (const std::runtime_error& e) {
        throw WrongAnswer(std::string("a printed document does not read back: ") + e.what());
    }
    if (back.name != root.name || back.ns != root.ns)
        throw WrongAnswer("a printed document reads back with another root");
}

// A subtitle document's Text may mix text with Font elements, which the tree
// reader does not take: it is read back with Qt's stream reader instead.
inline void printSubtitle(const core::SubtitleTable& cues)
{
    const QByteArray printed = subtitle::subtitleText(fuzzStyle(), cues, QStringLiteral("id"));
    QXmlStreamReader reader(printed);
    QString root;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
            root = reader.name().toString();
    if (reader.hasError())
        throw WrongAnswer("a printed subtitle document does not read back: " + reader.errorString().toStdString());
    if (root != QLatin1String("DCSubtitle"))
        throw WrongAnswer("a printed subtitle document reads back with another root");
}

// An SRT file's bytes through decoding, parsing and the subtitle document.
inline void srt(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.srt");
    refusalNames({name}, [&] {
        QStringList warnings;
        printSubtitle(srt::parse(core::decode(bytes, name, warnings), name).cues);
    });
}

// A WebVTT file's bytes through decoding, parsing and the subtitle document.
inline void vtt(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.vtt");
    refusalNames({name}, [&] {
        QStringList warnings;
        printSubtitle(vtt::parse(core::decode(bytes, name, warnings), name).cues);
    });
}

// A SubStation Alpha script's bytes through decoding, parsing and the subtitle document.
inline void ass(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.ass");
    refusalNames({name}, [&] {
        QStringList warnings;
        printSubtitle(ass::parse(core::decode(bytes, name, warnings), name).cues);
    });
}

// A Final Cut Pro XML export's bytes through the reader and the subtitle document.
inline void finalCutPro(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.xml");
    refusalNames({name}, [&] { printSubtitle(fcp::parse(bytes, name).cues); });
}

// A TTML document's bytes through the reader and the subtitle document.
inline void ttml(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.ttml");
    refusalNames({name}, [&] { printSubtitle(ttml::parse(bytes, name).cues); });
}

// A cinema subtitle's bytes (an Interop or SMPTE document, or a track file
// when they begin as MXF does) through the reader and both subtitle
// documents, which must read back with as many cues.
inline void cinema(const QByteArray& bytes)
{
    const QString name = QStringLiteral("fuzz.xml");
    refusalNames({name}, [&] {
        const QByteArray document = bytes.startsWith("\x06\x0e\x2b\x34") ? mxf::readTimedText(bytes, name).xml : bytes;
        const core::SubtitleTable cues = cinema::readDocument(document, name).reading.cues;
        subtitle::SmpteReel reel;
        reel.id = QStringLiteral("0b8cc6e9-0000-4000-8000-000000000001");
        for (const QByteArray& printed :
             {subtitle::subtitleText(fuzzStyle(), cues, QStringLiteral("id")), subtitle::smpte(fuzzStyle(), cues, reel)}) {
            int back = -1;
            try {
                back = cinema::readDocument(printed, QStringLiteral("printed.xml")).reading.cues.size();
            } catch (const std::runtime_error& e) {
                throw WrongAnswer(std::string("a printed cinema subtitle does not read back: ") + e.what());
            }
            if (back != cues.size())
                throw WrongAnswer("a printed cinema subtitle reads back with another number of cues");
        }
    });
}

// The package input holds up to three documents separated by the byte 0x1D
// (which no XML document can hold): playlist, packing list, asset map. One
// that is empty or missing is that of a small valid package, so that each
// document can be fuzzed alone.
const char packageSeparator = '\x1d';

inline const QByteArray validPlaylist = QByteArrayLiteral(
    "<CompositionPlaylist xmlns=\"http://www.digicine.com/PROTO-ASDCP-CPL-20040511#\">"
    "<Id>urn:uuid:7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868</Id><ContentTitleText>Film_FTR_F_EN-XX</ContentTitleText>"
    "<ContentVersion><Id>urn:uuid:1</Id></ContentVersion>"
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

inline QByteArray printedPackageDocument(const xml::Element& root, const QString& defaultUri)
{
    const QByteArray printed = xml::prettify(
        root, {defaultUri, {{dcp::ccUri, QStringLiteral("cc-cpl")}, {dcp::xsiUri, QStringLiteral("xsi")}}});
    readsBack(printed, root);
    return printed;
}

// The package check, the cut of the cues by reels and the three document
// builders, in memory, as the update runs them. `kind` is "sub" or "cc".
inline void updatePackage(const QByteArray& bytes, const QString& kind)
{
    const QList<QByteArray> parts = bytes.split(packageSeparator);
    const auto part = [&](int i, const QByteArray& valid) {
        return parts.value(i).isEmpty() ? valid : parts[i];
    };
    const dcp::Plan plan =
        dcp::checkDocuments(kind == QLatin1String("cc") ? core::TrackKind::closedCaptions
                                                           : core::TrackKind::subtitles,
                               QStringLiteral("package"), {QStringLiteral("CPL.xml"), part(0, validPlaylist), {}},
                               {QStringLiteral("PKL.xml"), part(1, validPackingList), {}},
                               {QStringLiteral("ASSETMAP"), part(2, validAssetMap), {}});
    // The latest cue Interop times can carry meets the largest reels.
    const core::Cue latest{0, (99 * 3600 + 59 * 60 + 59) * core::ticksPerSecond + 249, {core::plainLine(QStringLiteral("b"))}};
    const dcp::ReelCues split = dcp::splitByReels({latest}, plan.reels);
    if (split.reels.size() != plan.reels.size())
        throw WrongAnswer("the cues are not cut into one table per reel");
    const QVector<dcp::ReelSpan> spans = dcp::reelSpans(plan.reels);
    for (int i = 0; i < plan.reels.size(); ++i) {
        const core::Cue blank =
            dcp::blankCue(plan.reels[i].editRate, plan.reels[i].duration, i == 0);
        if (blank.TimeIn < 0 || blank.TimeIn > blank.TimeOut || blank.TimeOut > spans[i].length)
            throw WrongAnswer("the blank cue of a reel without cues does not lie within the reel");
    }

    const QByteArray subtitle = QByteArrayLiteral("<DCSubtitle/>\n");
    QVector<dcp::Asset> assets;
    QVector<dcp::ReelTrack> tracks;
    for (int i = 0; i < plan.reels.size(); ++i) {
        const QString id = QStringLiteral("urn:uuid:4-%1").arg(i);
        assets.append({id, QStringLiteral("4-%1/subtitle.xml").arg(i), subtitle, QStringLiteral("4-%1/subtitle.xml").arg(i),
                       QStringLiteral("text/xml;asdcpKind=Subtitle"), {}});
        tracks.append({id, dcp::digest(subtitle)});
    }
    const dcp::PlaylistNames names = dcp::playlistNames(plan, QStringLiteral("fr"), {});
    const xml::Element playlist =
        dcp::subtitlePlaylist(plan, QStringLiteral("urn:uuid:5"), tracks, QStringLiteral("en"), names);
    assets.append({QStringLiteral("urn:uuid:5"), QStringLiteral("CPL_SUB_5.xml"),
                   printedPackageDocument(playlist, dcp::cplUri), names.title,
                   QStringLiteral("text/xml;asdcpKind=CPL"), QStringLiteral("CPL_SUB_5.xml")});
    const QByteArray packingList =
        printedPackageDocument(dcp::packingList(plan, assets, names.title), dcp::pklUri);
    printedPackageDocument(dcp::assetMap(plan, assets, packingList.size()), dcp::amUri);
}

inline void package(const QByteArray& bytes, const QString& kind)
{
    refusalNames(
        {QStringLiteral("package/CPL.xml"), QStringLiteral("package/PKL.xml"), QStringLiteral("package/ASSETMAP")},
        [&] { updatePackage(bytes, kind); });
}

}  // namespace hostileInput
