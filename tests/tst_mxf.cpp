/*
 * Tests the MXF timed text track writer mxf::timedText from several sides. It checks a
 * byte-for-byte golden file made under a fixed mxf::Stamp, the refusal messages of its input
 * checks, and the KLV keys and partition layout against real track files. It also reads the result
 * back with asdcplib's tools and with mediainfo. The helpers in the anonymous namespace split a
 * file into top-level KLV packets and turn partition packs into lines of text, so two files can be
 * compared as string lists. Every test builds its file from the same subtitle.xml, fake font,
 * asset id and 192-frame duration.
 */
#include "core/version.h"
#include "mxf/trackFile.h"

#include "support.h"

#include <QtTest>

#include <memory>

// Lets the fonts column of checks_data hold a QVector<mxf::Font>, which QTest::addColumn and
// QFETCH need as a registered metatype.
Q_DECLARE_METATYPE(QVector<mxf::Font>)

namespace {

const QString ourData = QStringLiteral(KESTRANE_TEST_DATA "/mxf/");
const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);
const QString asdcplib = fixtures + QStringLiteral("/../tools/asdcplib/run");
// fontId is the font that subtitle.xml's LoadFont names and xmlId is the XML's own Id, as the
// expected messages below show; assetId is the track file's UUID and must differ from xmlId.
const QUuid fontId(QStringLiteral("{a8f2c6e1-0b4d-4e93-b7a5-3d19f0c2e846}"));
const QUuid xmlId(QStringLiteral("{5e1d7a04-93c2-4b6f-8a10-c4f2e6d9b378}"));
const QUuid assetId(QStringLiteral("{2c7b9e15-6d48-4f0a-9e3b-81a5c4d7f620}"));
// The reel's length in edit units: 192 frames at the 24/1 edit rate used throughout, which
// asdcplib and mediainfo must report back.
const qint64 reelFrames = 192;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file ends the whole test run through qFatal, so no test goes on with an empty
    // array.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write is fatal as well, because a truncated file would make later comparisons fail
    // for the wrong reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray subtitleXml()
{
    return readAll(ourData + QStringLiteral("subtitle.xml"));
}

QByteArray withoutLoadFont(QByteArray xml)
{
    // Deletes the whole LoadFont line, indentation and newline included; if subtitle.xml is laid
    // out differently, nothing matches and the XML comes back unchanged.
    return xml.replace("  <LoadFont ID=\"Font1\">urn:uuid:a8f2c6e1-0b4d-4e93-b7a5-3d19f0c2e846</LoadFont>\n", "");
}

// Stands in for a font: 320 bytes that begin as an OpenType file does.
QByteArray fakeFont()
{
    QByteArray bytes("OTTO");
    // Appends i*37+11, truncated to a char, until there are 320 bytes, 316 of them after the tag;
    // every call gives the same bytes, so golden and extraction checks can compare them.
    for (int i = 0; bytes.size() < 320; ++i)
        bytes += char(i * 37 + 11);
    return bytes;
}

// A fixed time and ids 00000001-0000-4000-8000-000000000000, 00000002-..., in the order asked for.
mxf::Stamp fixedStamp()
{
    mxf::Stamp stamp;
    stamp.time = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), Qt::UTC);
    // The counter sits behind a shared_ptr, so every copy of the lambda, and of the Stamp holding
    // it, draws from one sequence: the first newId call gives 1, the next 2.
    const auto count = std::make_shared<uint>(0);
    stamp.newId = [count] { return QUuid(++*count, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0); };
    stamp.version = QStringLiteral("0.1.0");
    return stamp;
}

QByteArray ourTrackFile(const mxf::Stamp& stamp)
{
    return mxf::timedText(subtitleXml(), {{fontId, fakeFont()}}, {24, 1}, reelFrames, assetId, stamp);
}

struct Run {
    int exitCode;
    QString output;  // standard output and error
};

Run run(const QString& program, const QStringList& arguments)
{
    const support::Run result = support::run(QStringList{program} + arguments);
    // A crash or hang reports exit code -1, so any check that expects 0 fails and prints the
    // merged output.
    return {result.crashed || result.hung ? -1 : result.exitCode, support::merged(result)};
}

// ---- Reading a file's top-level KLV packets ----

struct Packet {
    QByteArray key;
    // Offset of the packet's key within the file; value holds only the bytes after the key and the
    // length.
    qint64 at;
    QByteArray value;
    int lengthSize;  // bytes of BER length, the first included
};

// Reads size bytes from at as an unsigned big-endian number, e.g. 00 00 40 00 gives 16384; the
// caller keeps at+size inside the array.
quint64 bigEndian(const QByteArray& bytes, int at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// Each packet is a 16-byte key, a BER length at byte 16, then the value. A length byte with its
// top bit set gives in its low seven bits the count of length bytes that follow: 0x83 then 00 01
// 00 gives lengthSize 4 and a 256-byte value. A byte under 0x80 is the length itself.
QVector<Packet> packets(const QByteArray& file)
{
    QVector<Packet> all;
    // Stops once fewer than 17 bytes remain, the key plus the first length byte.
    for (int at = 0; at + 17 <= file.size();) {
        const quint8 first = quint8(file[at + 16]);
        const int lengthSize = first & 0x80 ? 1 + (first & 0x7f) : 1;
        const qint64 length = first & 0x80 ? qint64(bigEndian(file, at + 17, first & 0x7f)) : first;
        all += {file.mid(at, 16), at, file.mid(at + 16 + lengthSize, int(length)), lengthSize};
        at += 16 + lengthSize + int(length);
    }
    return all;
}

bool isPartitionPack(const QByteArray& key)
{
    // Accepts keys with this 13-byte prefix whose byte 13 is 2, 3 or 4; byte 14 is not checked and
    // appears in partitionLayout's kind column.
    return key.startsWith(QByteArray::fromHex("060e2b34020501010d01020101")) && key[13] >= 2 && key[13] <= 4;
}

// Set keys name the kind of set; a DMSegment counts as the SourceClip it stands for.
QString keyName(const QByteArray& key)
{
    const QByteArray dmSegment = QByteArray::fromHex("060e2b34025301010d01010101014100");
    const QByteArray sourceClip = QByteArray::fromHex("060e2b34025301010d01010101011100");
    return QString::fromLatin1((key == dmSegment ? sourceClip : key).toHex());
}

// The partitions as a line each: kind, body and index stream ids, and whether
// ThisPartition and PreviousPartition give the pack's offset and the one before.
// Then the random index pack's pairs, each checked to point at a partition pack.
QStringList partitionLayout(const QByteArray& file)
{
    QStringList layout;
    QVector<qint64> offsets;
    for (const Packet& p : packets(file)) {
        if (!isPartitionPack(p.key))
            continue;
        // ThisPartition and PreviousPartition are 8-byte numbers at value offsets 8 and 16; the
        // stream ids are 4-byte numbers at 60 and 48.
        const quint64 self = bigEndian(p.value, 8, 8), previous = bigEndian(p.value, 16, 8);
        // Only ok or wrong goes into the line, never the offsets, so files of different sizes
        // still compare equal when each is consistent with itself.
        layout += QStringLiteral("%1 body %2 index %3 this %4 previous %5")
                      .arg(QString::fromLatin1(p.key.mid(13, 2).toHex()))
                      .arg(bigEndian(p.value, 60, 4))
                      .arg(bigEndian(p.value, 48, 4))
                      .arg(self == quint64(p.at) ? "ok" : "wrong")
                      .arg(previous == quint64(offsets.isEmpty() ? 0 : offsets.last()) ? "ok" : "wrong");
        offsets += p.at;
    }
    // Takes the file's last packet as the random index pack; its value is read as 12-byte pairs of
    // a 4-byte stream id and an 8-byte offset.
    const QByteArray rip = packets(file).last().value;
    for (int at = 0; at + 12 <= rip.size(); at += 12)
        layout += QStringLiteral("rip %1 at %2")
                      .arg(bigEndian(rip, at, 4))
                      .arg(offsets.contains(qint64(bigEndian(rip, at + 4, 8))) ? "a partition" : "no partition");
    return layout;
}

}  // namespace

class TestMxf : public QObject {
    Q_OBJECT

private slots:
    void golden();
    void writerVersion();
    void checks_data();
    void checks();
    void sameStructureAsRealFiles_data();
    void sameStructureAsRealFiles();
    void asdcplibReadsIt();
    void mediainfoReadsIt();
};

void TestMxf::golden()
{
    // fixedStamp makes the time and ids repeatable, so the output can be compared byte for byte
    // with the stored track.mxf.
    const QByteArray written = ourTrackFile(fixedStamp());
    const QByteArray expected = readAll(ourData + QStringLiteral("track.mxf"));
    if (written != expected) {
        QTemporaryDir kept;
        // The folder outlives the test, so the differing file stays available for inspection.
        kept.setAutoRemove(false);
        writeAll(kept.filePath(QStringLiteral("track.mxf")), written);
        int at = 0;
        // Counts the common prefix; if one file is a prefix of the other, at ends at the shorter
        // length.
        while (at < written.size() && at < expected.size() && written[at] == expected[at])
            ++at;
        QFAIL(qPrintable(QStringLiteral("the track file differs from track.mxf from byte %1 on; it is kept in %2")
                             .arg(at)
                             .arg(kept.path())));
    }
}

// Whichever program writes a track file, it names Kestrane's version as its
// writer: the library does not wait for a front end to set one.
void TestMxf::writerVersion()
{
    // With the application version cleared, the writer string can only come from core::version.
    QCoreApplication::setApplicationVersion(QString());
    const QByteArray written = mxf::timedText(subtitleXml(), {{fontId, fakeFont()}}, {24, 1}, reelFrames, assetId);
    QByteArray utf16;  // as MXF writes strings
    for (const QChar c : core::version)
        utf16 += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xff);
    // An empty version would let the next check pass trivially, since every array contains the
    // empty array.
    QVERIFY(!core::version.isEmpty());
    QVERIFY(written.contains(utf16));
}

void TestMxf::checks_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QVector<mxf::Font>>("fonts");
    QTest::addColumn<QUuid>("asset");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<QString>("failure");  // "" when the track file is written

    const QByteArray xml = subtitleXml();
    const QVector<mxf::Font> font{{fontId, fakeFont()}};
    const QString fontUrn = QStringLiteral("urn:uuid:a8f2c6e1-0b4d-4e93-b7a5-3d19f0c2e846");
    const QByteArray interop =
        "<DCSubtitle Version=\"1.0\"><SubtitleID>5e1d7a04-93c2-4b6f-8a10-c4f2e6d9b378</SubtitleID></DCSubtitle>";

    QTest::newRow("LoadFont without its font")
        << xml << QVector<mxf::Font>{} << assetId << reelFrames
        << QStringLiteral("LoadFont %1 has no font to embed in the track file").arg(fontUrn);
    // fontLimit+1 bytes fail while the next row's fontLimit bytes pass, so the limit is inclusive;
    // 10,485,760 is 10 × 1024 × 1024.
    QTest::newRow("fonts over 10 MB")
        << xml << QVector<mxf::Font>{{fontId, QByteArray(mxf::fontLimit + 1, 'f')}} << assetId << reelFrames
        << QStringLiteral("The fonts weigh 10,485,761 bytes together; a track file holds at most 10,485,760 bytes "
                          "(10 MB) of fonts");
    QTest::newRow("fonts of exactly 10 MB")
        << xml << QVector<mxf::Font>{{fontId, QByteArray(mxf::fontLimit, 'f')}} << assetId << reelFrames << QString();
    QTest::newRow("font that no LoadFont loads")
        << withoutLoadFont(xml) << font << assetId << reelFrames
        << QStringLiteral("Font %1 is given but no LoadFont in the subtitle XML loads it").arg(fontUrn);
    QTest::newRow("no fonts at all") << withoutLoadFont(xml) << QVector<mxf::Font>{} << assetId << reelFrames
                                     << QString();
    QTest::newRow("Id without urn:uuid:")
        << QByteArray(xml).replace("urn:uuid:5e1d", "5e1d") << font << assetId << reelFrames
        << QStringLiteral("The subtitle XML's Id is \"5e1d7a04-93c2-4b6f-8a10-c4f2e6d9b378\"; expected urn:uuid: and a "
                          "UUID");
    QTest::newRow("no Id") << QByteArray(xml).replace("<Id>", "<Id2>").replace("</Id>", "</Id2>") << font << assetId
                           << reelFrames
                           << QStringLiteral("The subtitle XML has no Id; expected <Id>urn:uuid:…</Id> under its "
                                             "SubtitleReel");
    QTest::newRow("Interop subtitle")
        << interop << QVector<mxf::Font>{} << assetId << reelFrames
        << QStringLiteral("The subtitle XML's root element is DCSubtitle in namespace \"\"; a timed text track file "
                          "holds an SMPTE SubtitleReel");
    // Cutting the XML at 200 bytes stops the parser mid-document; the message carries the parser's
    // own position and text.
    QTest::newRow("broken XML") << xml.left(200) << font << assetId << reelFrames
                                << QStringLiteral("The subtitle XML cannot be read at line 4, column 33: Premature "
                                                  "end of document.");
    QTest::newRow("other edit rate")
        << QByteArray(xml).replace("<EditRate>24 1</EditRate>", "<EditRate>25 1</EditRate>") << font << assetId
        << reelFrames << QStringLiteral("The subtitle XML's EditRate is \"25 1\"; expected 24 1 as the track file's");
    QTest::newRow("asset id equal to the XML's Id")
        << xml << font << xmlId << reelFrames
        << QStringLiteral("The asset id urn:uuid:5e1d7a04-93c2-4b6f-8a10-c4f2e6d9b378 must be a UUID of its own, other "
                          "than the subtitle XML's Id");
    QTest::newRow("no frames") << xml << font << assetId << qint64(0)
                               << QStringLiteral("The reel's duration is 0 frames; expected at least one");
}

void TestMxf::checks()
{
    QFETCH(QByteArray, xml);
    QFETCH(QVector<mxf::Font>, fonts);
    QFETCH(QUuid, asset);
    QFETCH(qint64, frames);
    QFETCH(QString, failure);

    QString seen;
    try {
        // On success the XML must appear verbatim in the file and seen stays empty, matching the
        // empty failure column; on refusal the exception text is compared with the row's message.
        const QByteArray file = mxf::timedText(xml, fonts, {24, 1}, frames, asset);
        QVERIFY(file.contains(xml));
    } catch (const std::runtime_error& e) {
        seen = QString::fromUtf8(e.what());
    }
    QCOMPARE(seen, failure);
}

void TestMxf::sameStructureAsRealFiles_data()
{
    QTest::addColumn<QString>("realFile");
    QTest::addColumn<bool>("withFont");

    QTest::newRow("one font, asdcplib 1.12.51")
        << QStringLiteral("/dcp-smpte/ClairMeta_Data_ECL08_SMPTE_VF_subtitles/f36836bf-7075-4beb-866a-39e42b76c5b0.mxf")
        << true;
    QTest::newRow("one font, libdcp") << QStringLiteral(
        "/dcp-smpte/libdcp_subtitle_namespace_test/sub_315de731-1173-484c-9a35-bdacf5a9d99d.mxf")
                                      << true;
    QTest::newRow("no font, libdcp") << QStringLiteral("/dcp-smpte/libdcp_timed_text_mxf/2010.mxf") << false;
}

void TestMxf::sameStructureAsRealFiles()
{
    QFETCH(QString, realFile);
    QFETCH(bool, withFont);
    REQUIRE_SHARED(fixtures + realFile, QStringLiteral("a real track file"));

    const QByteArray real = readAll(fixtures + realFile);
    // Without a font the LoadFont line is removed as well, because an XML that loads a font that
    // was not given is refused.
    const QByteArray ours = withFont ? ourTrackFile({})
                                     : mxf::timedText(withoutLoadFont(subtitleXml()), {}, {24, 1}, reelFrames, assetId);
    QStringList realKeys, ourKeys;
    for (const Packet& p : packets(real))
        realKeys += keyName(p.key);
    for (const Packet& p : packets(ours)) {
        ourKeys += keyName(p.key);
        // Each of our packets must use a 4-byte BER length: a 0x83 byte and three length bytes.
        QVERIFY2(p.lengthSize == 4,
                 qPrintable(QStringLiteral("packet at %1 has a %2-byte length").arg(p.at).arg(p.lengthSize)));
    }
    // Keys compare in order, so our file must carry the same packets in the same sequence as the
    // real one.
    QCOMPARE(ourKeys, realKeys);
    QCOMPARE(partitionLayout(ours), partitionLayout(real));
    const QVector<Packet> ourPackets = packets(ours);
    // Skips the first packet and takes the next partition pack as the body's, which must start at
    // byte 16384.
    const auto body = std::find_if(ourPackets.begin() + 1, ourPackets.end(),
                                   [](const Packet& p) { return isPartitionPack(p.key); });
    QCOMPARE(body->at, qint64(16384));
}

void TestMxf::asdcplibReadsIt()
{
    REQUIRE_SHARED(asdcplib, QStringLiteral("asdcplib's tools, which read the track file back"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("track.mxf"));
    writeAll(file, ourTrackFile({}));

    const Run info = run(asdcplib, {QStringLiteral("asdcp-info"), QStringLiteral("-v"), QStringLiteral("-i"),
                                    QStringLiteral("-d"), file});
    QVERIFY2(info.exitCode == 0, qPrintable(info.output));
    // The report must show the 192 edit units, the asset UUID, the 24/1 rate, the XML's Id as
    // AssetID, and the font with its MIME type.
    for (const QString& line :
         {QStringLiteral("SMPTE 429 file essence type is Timed Text, (192 edit units)."),
          QStringLiteral("AssetUUID: 2c7b9e15-6d48-4f0a-9e3b-81a5c4d7f620"), QStringLiteral("EditRate: 24/1"),
          QStringLiteral("ContainerDuration: 192"), QStringLiteral("AssetID: 5e1d7a04-93c2-4b6f-8a10-c4f2e6d9b378"),
          QStringLiteral("a8f2c6e1-0b4d-4e93-b7a5-3d19f0c2e846: application/x-font-opentype")})
        QVERIFY2(info.output.contains(line), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, info.output)));

    const Run extract = run(asdcplib, {QStringLiteral("asdcp-test"), QStringLiteral("-x"),
                                       dir.filePath(QStringLiteral("extracted")), file});
    QVERIFY2(extract.exitCode == 0, qPrintable(extract.output));
    // The extracted XML must equal the input, and the font must be written under its UUID without
    // braces in the same folder.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("extracted"))), subtitleXml());
    QCOMPARE(readAll(dir.filePath(fontId.toString(QUuid::WithoutBraces))), fakeFont());
}

void TestMxf::mediainfoReadsIt()
{
    const QString mediainfo = QStandardPaths::findExecutable(QStringLiteral("mediainfo"));
    if (mediainfo.isEmpty())
        QSKIP("mediainfo is not installed");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("track.mxf"));
    writeAll(file, ourTrackFile({}));

    const Run details = run(mediainfo, {QStringLiteral("--Details=1"), file});
    QVERIFY2(details.exitCode == 0, qPrintable(details.output));
    QVERIFY2(details.output.contains(QStringLiteral("Timed Text Descriptor")), qPrintable(details.output));
    // 192 frames appears in mediainfo's detailed dump as 0xC0.
    QVERIFY2(details.output.contains(QStringLiteral("ContainerDuration - 192 (0xC0)")), qPrintable(details.output));

    const Run text = run(mediainfo, {QStringLiteral("--Inform=Text;%Format%, %FrameCount% frames"), file});
    // The Inform template prints only the format and the frame count, so the trimmed output is the
    // whole expected line.
    QCOMPARE(text.output.trimmed(), QStringLiteral("Timed Text, 192 frames"));
}

QTEST_GUILESS_MAIN(TestMxf)
#include "tst_mxf.moc"
