/*
 * Writes an OP-Atom timed text track file from a subtitle XML, its fonts, an edit rate, a duration
 * and an asset id. The XML is read for its reel Id, namespace, EditRate and LoadFont ids, the
 * arguments are checked against it, and the fonts are put in LoadFont order. The header metadata
 * sets and the index segment are then built through one primer, whose pack goes first in the
 * header. The file is a header partition padded to a multiple of 16,384 bytes, a body partition
 * holding the XML, one generic stream partition per font, a footer partition with the index, and a
 * random index pack. Every offset is worked out before any byte is written, so each partition pack
 * can name the footer.
 */
#include "mxf/trackFile.h"
#include "mxf/klv.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>

namespace mxf {
namespace {

using namespace klvWriter;

QByteArray rational(const core::EditRate& rate)
{
    // Numerator then denominator, four bytes each, e.g. 24000/1001 as 00005dc0 000003e9.
    return bigEndian(quint64(rate.numerator), 4) + bigEndian(quint64(rate.denominator), 4);
}

// Properties, by the local tags and labels of the MXF data dictionary.
const Property LastModifiedDate{0x3b02, "060e2b34.01010102.07020110.02040000"};
const Property Version{0x3b05, "060e2b34.01010102.03010201.05000000"};
const Property ObjectModelVersion{0x3b07, "060e2b34.01010102.03010201.04000000"};
const Property PrimaryPackage{0x3b08, "060e2b34.01010104.06010104.01080000"};
const Property Identifications{0x3b06, "060e2b34.01010102.06010104.06040000"};
const Property ContentStorageRef{0x3b03, "060e2b34.01010102.06010104.02010000"};
const Property OperationalPattern{0x3b09, "060e2b34.01010105.01020203.00000000"};
const Property EssenceContainers{0x3b0a, "060e2b34.01010105.01020210.02010000"};
const Property DMSchemes{0x3b0b, "060e2b34.01010105.01020210.02020000"};
const Property ThisGenerationUID{0x3c09, "060e2b34.01010102.05200701.01000000"};
const Property CompanyName{0x3c01, "060e2b34.01010102.05200701.02010000"};
const Property ProductName{0x3c02, "060e2b34.01010102.05200701.03010000"};
const Property VersionString{0x3c04, "060e2b34.01010102.05200701.05010000"};
const Property ProductUID{0x3c05, "060e2b34.01010102.05200701.07000000"};
const Property ModificationDate{0x3c06, "060e2b34.01010102.07020110.02030000"};
const Property Packages{0x1901, "060e2b34.01010102.06010104.05010000"};
const Property EssenceContainerData{0x1902, "060e2b34.01010102.06010104.05020000"};
const Property LinkedPackageUID{0x2701, "060e2b34.01010102.06010106.01000000"};
const Property IndexSID{0x3f06, "060e2b34.01010104.01030405.00000000"};
const Property BodySID{0x3f07, "060e2b34.01010104.01030404.00000000"};
const Property PackageUID{0x4401, "060e2b34.01010101.01011510.00000000"};
const Property Name{0x4402, "060e2b34.01010101.01030302.01000000"};
const Property PackageCreationDate{0x4405, "060e2b34.01010102.07020110.01030000"};
const Property PackageModifiedDate{0x4404, "060e2b34.01010102.07020110.02050000"};
const Property Tracks{0x4403, "060e2b34.01010102.06010104.06050000"};
const Property Descriptor{0x4701, "060e2b34.01010102.06010104.02030000"};
const Property TrackID{0x4801, "060e2b34.01010102.01070101.00000000"};
const Property TrackNumber{0x4804, "060e2b34.01010102.01040103.00000000"};
const Property TrackName{0x4802, "060e2b34.01010102.01070102.01000000"};
const Property SequenceRef{0x4803, "060e2b34.01010102.06010104.02040000"};
const Property TrackEditRate{0x4b01, "060e2b34.01010102.05300405.00000000"};
const Property Origin{0x4b02, "060e2b34.01010102.07020103.01030000"};
const Property DataDefinition{0x0201, "060e2b34.01010102.04070100.00000000"};
const Property Duration{0x0202, "060e2b34.01010102.07020201.01030000"};
const Property StructuralComponents{0x1001, "060e2b34.01010102.06010104.06090000"};
const Property RoundedTimecodeBase{0x1502, "060e2b34.01010102.04040101.02060000"};
const Property StartTimecode{0x1501, "060e2b34.01010102.07020103.01050000"};
const Property DropFrame{0x1503, "060e2b34.01010101.04040101.05000000"};
const Property StartPosition{0x1201, "060e2b34.01010102.07020103.01040000"};
const Property SourcePackageID{0x1101, "060e2b34.01010102.06010103.01000000"};
const Property SourceTrackID{0x1102, "060e2b34.01010102.06010103.02000000"};
// Tag 0 here and on ResourceID, UCSEncoding, NamespaceURI, AncillaryResourceID and MIMEMediaType
// lets the primer assign tags from 0xffff down in the order first written: with fonts
// SubDescriptors takes 0xffff and ResourceID 0xfffe; without fonts ResourceID takes 0xffff.
const Property SubDescriptors{0, "060e2b34.01010109.06010104.06100000"};
const Property LinkedTrackID{0x3006, "060e2b34.01010105.06010103.05000000"};
const Property SampleRate{0x3001, "060e2b34.01010101.04060101.00000000"};
const Property ContainerDuration{0x3002, "060e2b34.01010101.04060102.00000000"};
const Property EssenceContainer{0x3004, "060e2b34.01010102.06010104.01020000"};
const Property DataEssenceCoding{0x3e01, "060e2b34.01010105.04030302.00000000"};
const Property ResourceID{0, "060e2b34.0101010c.01011512.00000000"};
const Property UCSEncoding{0, "060e2b34.0101010c.04090500.00000000"};
const Property NamespaceURI{0, "060e2b34.01010108.01020105.01000000"};
const Property AncillaryResourceID{0, "060e2b34.0101010c.01011513.00000000"};
const Property MIMEMediaType{0, "060e2b34.01010107.04090201.00000000"};
const Property IndexEditRate{0x3f0b, "060e2b34.01010105.05300406.00000000"};
const Property IndexStartPosition{0x3f0c, "060e2b34.01010105.07020103.010a0000"};
const Property IndexDuration{0x3f0d, "060e2b34.01010105.07020201.01020000"};
const Property EditUnitByteCount{0x3f05, "060e2b34.01010104.04060201.00000000"};
const Property SliceCount{0x3f08, "060e2b34.01010104.04040401.01000000"};
const Property PosTableCount{0x3f0e, "060e2b34.01010105.04040401.07000000"};
const Property DeltaEntryArray{0x3f09, "060e2b34.01010105.04040401.06000000"};
const Property IndexEntryArray{0x3f0a, "060e2b34.01010105.04040402.05000000"};

// Labels and element keys.
const char* const OPAtom = "060e2b34.04010102.0d010201.10000000";
const char* const GenericContainerMultiple = "060e2b34.04010103.0d010301.027f0100";
const char* const TimedTextClip = "060e2b34.0401010a.0d010301.02130101";
const char* const TimecodeTrackKind = "060e2b34.04010101.01030201.01000000";
const char* const DataTrackKind = "060e2b34.04010101.01030202.03000000";
const char* const TimedTextElement = "060e2b34.01020101.0d010301.17010b01";
const char* const GenericStreamElement = "060e2b34.0101010c.0d010509.01000000";

// Fixed choices of this writer.
const QUuid productUid(0x6b1f0c52, 0x8d3e, 0x4a17, 0x9c, 0x05, 0x2e, 0x71, 0xb4, 0xd8, 0x63, 0xa9);
// The XML's container is stream 1 and font i is stream 10 + i; the index is stream 129.
const quint32 textBodySid = 1;
const quint32 firstFontSid = 10;
const quint32 textIndexSid = 129;
// The unit the header partition is rounded up to in timedText.
const qint64 headerPartitionSize = 16384;
// 16 + 4 + 88 + 32 = 140 matches what partitionPack writes for every partition; the two must
// change together.
const int partitionPackSize = 140;  // key, length, 88 bytes and two essence container labels

QByteArray essenceContainers()
{
    // The same two labels go into the preface and every partition pack.
    return batch({ul(GenericContainerMultiple), ul(TimedTextClip)}, 16);
}

// ---- The subtitle XML: what the header takes from it ----

struct Reel {
    QUuid id;
    QString namespaceUri;
    QString editRate;          // as written, "" when absent
    QVector<QUuid> loadFonts;  // in document order, each once
};

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString urn(const QUuid& uuid)
{
    // WithoutBraces gives the 36-character form, the one urnUuid accepts back.
    return QStringLiteral("urn:uuid:") + uuid.toString(QUuid::WithoutBraces);
}

QUuid urnUuid(const QString& value, const QString& where)
{
    const QString prefix = QStringLiteral("urn:uuid:");
    // Surrounding whitespace is allowed; after the prefix exactly 36 characters must remain and
    // parse to a non-null UUID, so a nil UUID is refused too.
    const QString hex = value.trimmed().mid(prefix.size());
    const QUuid uuid(hex);
    if (!value.trimmed().startsWith(prefix) || hex.size() != 36 || uuid.isNull())
        fail(QStringLiteral("The subtitle XML's %1 is \"%2\"; expected urn:uuid: and a UUID").arg(where, value));
    return uuid;
}

Reel readReel(const QByteArray& xml)
{
    Reel reel;
    QXmlStreamReader reader(xml);
    // depth is the nesting of the current element, 1 for the root and 2 for its children; only
    // those children are looked at, whatever lies deeper.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        // An end element lowers depth before the start check, so the next sibling comes back to
        // the same level.
        if (reader.isEndElement())
            --depth;
        if (!reader.isStartElement())
            continue;
        ++depth;
        const QString name = reader.name().toString();
        // Only the root reaches depth 1; it must be SubtitleReel in a non-empty namespace, which
        // is kept for the descriptor.
        if (depth == 1) {
            reel.namespaceUri = reader.namespaceUri().toString();
            if (name != QLatin1String("SubtitleReel") || reel.namespaceUri.isEmpty())
                fail(QStringLiteral("The subtitle XML's root element is %1 in namespace \"%2\"; a timed text track "
                                    "file holds an SMPTE SubtitleReel")
                         .arg(name, reel.namespaceUri));
        } else if (depth == 2 && name == QLatin1String("Id")) {
            // readElementText consumes through the matching end element, which the loop then never
            // sees, so depth is lowered here by hand.
            reel.id = urnUuid(reader.readElementText(), QStringLiteral("Id"));
            --depth;
        } else if (depth == 2 && name == QLatin1String("EditRate")) {
            reel.editRate = reader.readElementText().simplified();
            --depth;
        } else if (depth == 2 && name == QLatin1String("LoadFont")) {
            const QUuid font = urnUuid(reader.readElementText(), QStringLiteral("LoadFont"));
            // A font loaded twice is listed once at its first position, since each entry becomes
            // one sub-descriptor and one stream.
            if (!reel.loadFonts.contains(font))
                reel.loadFonts += font;
            --depth;
        }
    }
    // A parse error ends the loop through atEnd and is reported here with its position.
    if (reader.hasError())
        fail(QStringLiteral("The subtitle XML cannot be read at line %1, column %2: %3")
                 .arg(reader.lineNumber())
                 .arg(reader.columnNumber())
                 .arg(reader.errorString()));
    // Id is the only child required; EditRate may be missing and LoadFont may appear any number of
    // times.
    if (reel.id.isNull())
        fail(QStringLiteral("The subtitle XML has no Id; expected <Id>urn:uuid:…</Id> under its SubtitleReel"));
    return reel;
}

// The font bytes in the order the XML loads them; throws when the two do not match.
QVector<QByteArray> fontsInOrder(const Reel& reel, const QVector<Font>& fonts)
{
    QVector<QByteArray> ordered;
    qint64 total = 0;
    // Looping over the LoadFont ids rather than `fonts` gives the XML's order, which the
    // sub-descriptors and stream partitions follow index for index.
    for (const QUuid& loaded : reel.loadFonts) {
        const auto font = std::find_if(fonts.begin(), fonts.end(), [&](const Font& f) { return f.id == loaded; });
        if (font == fonts.end())
            fail(QStringLiteral("LoadFont %1 has no font to embed in the track file").arg(urn(loaded)));
        ordered += font->bytes;
        total += font->bytes.size();
    }
    // The reverse check: a font no LoadFont names would have no sub-descriptor in the file.
    for (const Font& font : fonts)
        if (!reel.loadFonts.contains(font.id))
            fail(QStringLiteral("Font %1 is given but no LoadFont in the subtitle XML loads it").arg(urn(font.id)));
    // The total counts the font bytes only, not their packet overhead.
    if (total > fontLimit) {
        const QLocale english(QLocale::English);
        fail(QStringLiteral("The fonts weigh %1 bytes together; a track file holds at most %2 bytes (10 MB) of fonts")
                 .arg(english.toString(total), english.toString(fontLimit)));
    }
    return ordered;
}

void checkArguments(const Reel& reel, const core::EditRate& editRate, qint64 duration, const QUuid& assetId)
{
    // The rate is checked as a fraction before its text is compared with the XML's EditRate.
    if (editRate.numerator < 1 || editRate.denominator < 1)
        fail(QStringLiteral("The edit rate %1/%2 is not a positive fraction")
                 .arg(editRate.numerator)
                 .arg(editRate.denominator));
    // The document was written at the rate given: it says so in the same words.
    if (!reel.editRate.isEmpty() && reel.editRate != editRate.text())
        fail(QStringLiteral("The subtitle XML's EditRate is \"%1\"; expected %2 as the track file's")
                 .arg(reel.editRate, editRate.text()));
    if (duration < 1)
        fail(QStringLiteral("The reel's duration is %1 frames; expected at least one").arg(duration));
    // The asset id becomes the file package's UMID, so it must differ from the reel Id that the
    // descriptor carries as its ResourceID.
    if (assetId.isNull() || assetId == reel.id)
        fail(QStringLiteral("The asset id %1 must be a UUID of its own, other than the subtitle XML's Id")
                 .arg(urn(assetId)));
}

// ---- Header metadata ----

struct Content {
    // fontCount equals reel.loadFonts.size() because fontsInOrder returns one font per LoadFont,
    // so loadFonts[i] is in range for every font index.
    Reel reel;
    int fontCount;
    core::EditRate editRate;
    qint64 duration;
    QUuid assetId;
    // Already the eight-byte timestamp, written unchanged into every date property.
    QByteArray time;
    QString version;
    // Called in a fixed order while building; a generator that repeats its sequence gives the same
    // ids each run.
    std::function<QUuid()> newId;
};

// A timecode track and a timed text track whose clip points at `source`
// (track `sourceTrack`), each with its sequence; all sets in file order.
QByteArray tracks(Primer& primer, const Content& c, const QUuid& timecodeTrack, const QUuid& textTrack,
                  quint32 textTrackNumber, const QByteArray& source, quint32 sourceTrack)
{
    // Both tracks, their sequences and their clips share the reel's duration.
    const QByteArray duration = bigEndian(quint64(c.duration), 8);
    const qint64 numerator = c.editRate.numerator, denominator = c.editRate.denominator;
    // Rounds numerator / denominator to the nearest whole rate: 24000/1001 gives 49001 / 2002 =
    // 24, 30000/1001 gives 61001 / 2002 = 30, 25/1 gives 51 / 2 = 25.
    const quint64 roundedRate = quint64((2 * numerator + denominator) / (2 * denominator));
    QByteArray sets;
    const auto addTrack = [&](const QUuid& track, quint32 trackId, quint32 number, const QString& name,
                              const char* dataDefinition, const QByteArray& componentKey) {
        // Each track draws fresh ids for its sequence and its single component before its sets are
        // written.
        const QUuid sequence = c.newId();
        const QUuid component = c.newId();
        // Sets go out track, sequence, component, so the track's SequenceRef and the sequence's
        // component batch name sets that follow.
        sets += LocalSet(primer, setKey("01013b00"), track)
                    .add(TrackID, bigEndian(trackId, 4))
                    .add(TrackNumber, bigEndian(number, 4))
                    .add(TrackName, text(name))
                    .add(SequenceRef, id(sequence))
                    .add(TrackEditRate, rational(c.editRate))
                    .add(Origin, bigEndian(0, 8))
                    .packet();
        sets += LocalSet(primer, setKey("01010f00"), sequence)
                    .add(DataDefinition, ul(dataDefinition))
                    .add(Duration, duration)
                    .add(StructuralComponents, idBatch({component}))
                    .packet();
        LocalSet clip(primer, componentKey, component);
        clip.add(DataDefinition, ul(dataDefinition)).add(Duration, duration);
        // Track 1 is the timecode track in both packages, so trackId picks the component: a
        // timecode with start 0 and no drop frame, or a source clip pointing at `source`.
        if (trackId == 1)  // the timecode track
            clip.add(RoundedTimecodeBase, bigEndian(roundedRate, 2))
                .add(StartTimecode, bigEndian(0, 8))
                .add(DropFrame, bigEndian(0, 1));
        else
            clip.add(StartPosition, bigEndian(0, 8))
                .add(SourcePackageID, source)
                .add(SourceTrackID, bigEndian(sourceTrack, 4));
        sets += clip.packet();
    };
    // The timecode track always has track number 0; the text track's number comes from the caller.
    addTrack(timecodeTrack, 1, 0, QStringLiteral("Timecode Track"), TimecodeTrackKind, setKey("01011400"));
    addTrack(textTrack, 2, textTrackNumber, QStringLiteral("Timed Text Track"), DataTrackKind, setKey("01011100"));
    return sets;
}

QByteArray headerMetadata(Primer& primer, const Content& c)
{
    // All these ids are drawn before any set is built, in this order, which fixes where each value
    // of a repeating newId lands.
    const QUuid preface = c.newId(), identification = c.newId(), generation = c.newId(), storage = c.newId();
    const QUuid containerData = c.newId(), material = c.newId(), materialNumber = c.newId(), source = c.newId();
    const QUuid descriptor = c.newId();
    const QUuid materialTracks[] = {c.newId(), c.newId()};
    const QUuid sourceTracks[] = {c.newId(), c.newId()};
    QVector<QUuid> subDescriptors;
    for (int i = 0; i < c.fontCount; ++i)
        subDescriptors += c.newId();
    // The file package's UMID carries the asset id, the one id the caller chooses directly.
    const QByteArray sourceUmid = umid(c.assetId);

    // The preface names the file package as primary and lists one identification and an empty
    // batch of DM schemes.
    QByteArray sets = LocalSet(primer, setKey("01012f00"), preface)
                          .add(LastModifiedDate, c.time)
                          .add(Version, bigEndian(0x0102, 2))
                          .add(ObjectModelVersion, bigEndian(1, 4))
                          .add(PrimaryPackage, id(source))
                          .add(Identifications, idBatch({identification}))
                          .add(ContentStorageRef, id(storage))
                          .add(OperationalPattern, ul(OPAtom))
                          .add(EssenceContainers, essenceContainers())
                          .add(DMSchemes, batch({}, 16))
                          .packet();
    sets += LocalSet(primer, setKey("01013000"), identification)
                .add(ThisGenerationUID, id(generation))
                .add(CompanyName, text(QStringLiteral("Kestrane")))
                .add(ProductName, text(QStringLiteral("Kestrane")))
                .add(VersionString, text(c.version))
                .add(ProductUID, id(productUid))
                .add(ModificationDate, c.time)
                .packet();
    sets += LocalSet(primer, setKey("01011800"), storage)
                .add(Packages, idBatch({material, source}))
                .add(EssenceContainerData, idBatch({containerData}))
                .packet();
    // Ties the file package to the body stream holding the XML and to the index stream written in
    // the footer.
    sets += LocalSet(primer, setKey("01012300"), containerData)
                .add(LinkedPackageUID, sourceUmid)
                .add(IndexSID, bigEndian(textIndexSid, 4))
                .add(BodySID, bigEndian(textBodySid, 4))
                .packet();
    sets += LocalSet(primer, setKey("01013600"), material)
                .add(PackageUID, umid(materialNumber))
                .add(Name, text(QStringLiteral("Material Package")))
                .add(PackageCreationDate, c.time)
                .add(PackageModifiedDate, c.time)
                .add(Tracks, idBatch({materialTracks[0], materialTracks[1]}))
                .packet();
    // The material package's text clip points at track 2 of the file package, its text track.
    sets += tracks(primer, c, materialTracks[0], materialTracks[1], 0, sourceUmid, 2);
    sets += LocalSet(primer, setKey("01013700"), source)
                .add(PackageUID, sourceUmid)
                .add(Name, text(QStringLiteral("File Package: SMPTE 429-5 clip wrapping of D-Cinema Timed Text data")))
                .add(PackageCreationDate, c.time)
                .add(PackageModifiedDate, c.time)
                .add(Tracks, idBatch({sourceTracks[0], sourceTracks[1]}))
                .add(Descriptor, id(descriptor))
                .packet();
    // The file package's essence track is numbered by the last four bytes of its element key.
    sets += tracks(primer, c, sourceTracks[0], sourceTracks[1], 0x17010b01, QByteArray(32, '\0'), 0);

    // Built in two steps so that SubDescriptors is added, first, only when there are fonts.
    LocalSet textDescriptor(primer, setKey("01016400"), descriptor);
    if (!subDescriptors.isEmpty())
        textDescriptor.add(SubDescriptors, idBatch(subDescriptors));
    // LinkedTrackID 2 is the file package's text track; ContainerDuration repeats the reel's
    // duration, which readTimedText reads back from this set.
    sets += textDescriptor.add(LinkedTrackID, bigEndian(2, 4))
                .add(SampleRate, rational(c.editRate))
                .add(ContainerDuration, bigEndian(quint64(c.duration), 8))
                .add(EssenceContainer, ul(TimedTextClip))
                .add(DataEssenceCoding, QByteArray(16, '\0'))
                .add(ResourceID, id(c.reel.id))
                .add(UCSEncoding, text(QStringLiteral("UTF-8")))
                .add(NamespaceURI, text(c.reel.namespaceUri))
                .packet();
    // Sub-descriptor i describes loadFonts[i], whose bytes go to stream 10 + i, matching the
    // generic stream partitions timedText writes in the same order.
    for (int i = 0; i < c.fontCount; ++i)
        sets += LocalSet(primer, setKey("01016500"), subDescriptors[i])
                    .add(AncillaryResourceID, id(c.reel.loadFonts[i]))
                    .add(MIMEMediaType, text(QStringLiteral("application/x-font-opentype")))
                    .add(BodySID, bigEndian(firstFontSid + quint32(i), 4))
                    .packet();
    return sets;
}

// The index of the one edit unit of timed text: the XML at the start of its container.
QByteArray indexSegment(Primer& primer, const Content& c)
{
    // The segment's key is given as a full label; its tags still go through the shared primer, so
    // the segment must be built before the primer is packed.
    return LocalSet(primer, ul("060e2b34.02530101.0d010201.01100100"), c.newId())
        .add(IndexEditRate, rational(c.editRate))
        .add(IndexStartPosition, bigEndian(0, 8))
        .add(IndexDuration, bigEndian(1, 8))
        .add(EditUnitByteCount, bigEndian(0, 4))
        .add(IndexSID, bigEndian(textIndexSid, 4))
        .add(BodySID, bigEndian(textBodySid, 4))
        .add(SliceCount, bigEndian(0, 1))
        .add(PosTableCount, bigEndian(0, 1))
        .add(DeltaEntryArray, batch({QByteArray(6, '\0')}, 6))     // no reordering, one element
        .add(IndexEntryArray, batch({QByteArray(11, '\0')}, 11))   // offset 0, no flags
        .packet();
}

// ---- Partitions ----

struct Partition {
    // at and previous are byte offsets of this and the preceding partition pack from the file
    // start; headerBytes and indexBytes count the metadata and index following the pack.
    const char* key;
    quint64 at;
    quint64 previous;
    quint32 bodySid;
    quint64 headerBytes = 0;
    quint64 indexBytes = 0;
    quint32 indexSid = 0;
};

QByteArray partitionPack(const Partition& p, quint64 footerAt)
{
    // Fields in order: versions 1 and 2, KAG size 1, this, previous and footer offsets, header and
    // index byte counts, index SID, body offset 0, body SID, operational pattern and essence
    // container batch, 120 bytes of value.
    return klv(ul(p.key), bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(1, 4) + bigEndian(p.at, 8)
                              + bigEndian(p.previous, 8) + bigEndian(footerAt, 8) + bigEndian(p.headerBytes, 8)
                              + bigEndian(p.indexBytes, 8) + bigEndian(p.indexSid, 4) + bigEndian(0, 8)
                              + bigEndian(p.bodySid, 4) + ul(OPAtom) + essenceContainers());
}

QByteArray randomIndexPack(const QVector<Partition>& partitions)
{
    QByteArray pairs;
    // One pair per partition: its body SID, 0 for the header and footer, and its offset.
    for (const Partition& p : partitions)
        pairs += bigEndian(p.bodySid, 4) + bigEndian(p.at, 8);
    const QByteArray key = ul("060e2b34.02050101.0d010201.01110100");
    // The trailing four-byte length covers the whole pack: key, four-byte BER length (berLength(0)
    // is as long as any length up to 0xffffff), pairs and itself; three partitions give 16 + 4 +
    // 36 + 4 = 60.
    const quint64 overall = quint64(key.size() + berLength(0).size() + pairs.size() + 4);
    return klv(key, pairs + bigEndian(overall, 4));
}

}  // namespace

QByteArray timedText(const QByteArray& xml, const QVector<Font>& fonts, const core::EditRate& editRate, qint64 duration,
                     const QUuid& assetId, const Stamp& stamp)
{
    // Reading and checking come first, so nothing is built from a bad XML or argument.
    const Reel reel = readReel(xml);
    checkArguments(reel, editRate, duration, assetId);
    const QVector<QByteArray> fontBytes = fontsInOrder(reel, fonts);

    // An invalid stamp time means now, and a missing id generator means random UUIDs.
    const Content content{reel,
                          int(fontBytes.size()),
                          editRate,
                          duration,
                          assetId,
                          timeStamp(stamp.time.isValid() ? stamp.time : QDateTime::currentDateTimeUtc()),
                          stamp.version,
                          stamp.newId ? stamp.newId : std::function<QUuid()>(&QUuid::createUuid)};
    Primer primer;
    // Both the header sets and the index segment are built before primer.pack(), so the primer
    // holds every tag they use, the index's included.
    const QByteArray sets = headerMetadata(primer, content);
    const QByteArray index = indexSegment(primer, content);
    const QByteArray metadata = primer.pack() + sets;

    // The header partition takes 16,384 bytes, or a multiple when the metadata needs more,
    // and ends in a fill packet; then come the XML and one generic stream partition per font.
    const QByteArray fillKey = ul("060e2b34.01010102.03010210.01000000");
    // needed counts the header partition pack, the metadata and the fill packet's key and
    // four-byte length, leaving the fill value the rest: metadata of 5,000 bytes gives needed
    // 5,160, headerSize 16,384 and 11,224 bytes of fill.
    const qint64 needed = partitionPackSize + metadata.size() + fillKey.size() + 4;
    const qint64 headerSize = (needed + headerPartitionSize - 1) / headerPartitionSize * headerPartitionSize;
    // header is everything after the header partition pack, headerSize - 140 bytes, which becomes
    // its headerBytes.
    const QByteArray header = metadata + klv(fillKey, QByteArray(int(headerSize - needed), '\0'));

    // The body partition starts right at headerSize; its previous offset 0 is the header
    // partition's.
    QVector<Partition> partitions{
        {"060e2b34.02050101.0d010201.01020400", 0, 0, 0, quint64(header.size())},
        {"060e2b34.02050101.0d010201.01030400", quint64(headerSize), 0, textBodySid}};
    // payloads[i] follows partitions[i] in the file, and the two vectors grow together so nextAt
    // can use the last of each.
    QVector<QByteArray> payloads{header, klv(ul(TimedTextElement), xml)};
    const auto lastAt = [&] { return partitions.last().at; };
    const auto nextAt = [&] { return lastAt() + partitionPackSize + quint64(payloads.last().size()); };
    for (int i = 0; i < fontBytes.size(); ++i) {
        // The braced values are worked out before the append, so nextAt and lastAt still see the
        // previous partition.
        partitions += {"060e2b34.02050101.0d010201.01031100", nextAt(), lastAt(), firstFontSid + quint32(i)};
        payloads += klv(ul(GenericStreamElement), fontBytes[i]);
    }
    // The footer has no body stream; it carries the index segment, counted as its index bytes,
    // under the index SID.
    partitions += {"060e2b34.02050101.0d010201.01040400", nextAt(), lastAt(), 0, 0, quint64(index.size()),
                   textIndexSid};
    payloads += index;

    // The footer's offset is known before any byte is written, so every partition pack can carry
    // it.
    const quint64 footerAt = partitions.last().at;
    QByteArray file;
    file.reserve(int(footerAt) + 1024);
    for (int i = 0; i < partitions.size(); ++i)
        file += partitionPack(partitions[i], footerAt) + payloads[i];
    // The random index pack follows the footer's index and lists every partition.
    return file + randomIndexPack(partitions);
}

}  // namespace mxf
