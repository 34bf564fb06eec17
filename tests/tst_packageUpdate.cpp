#include "dcp/compositionMetadata.h"
#include "dcp/dcpmod.h"
#include "core/files.h"
#include "core/ids.h"
#include "handler/handler.h"
#include "subtitle/xmlWrite.h"

#include "support.h"

#include <QtTest>

namespace {

const QString ourPackages = QStringLiteral(KESTRANE_TEST_DATA "/dcp");
const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);

// Every file below `folder`, by its path relative to it.
using Snapshot = QMap<QString, QByteArray>;

Snapshot snapshot(const QString& folder)
{
    Snapshot files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The one file in `folder` that matches `pattern`.
QString fileMatching(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    if (names.size() != 1)
        qFatal("%d files match %s in %s", int(names.size()), qPrintable(pattern), qPrintable(folder));
    return names.first();
}

xml::Element parsed(const QString& path)
{
    return xml::parse(core::readFile(path), path);
}

// A job of `kind` ("sub" or "cc") on the cues below, as the user would enter it.
handler::Job job(const QString& kind, const QString& dcpDir, const QString& output, const QString& language,
                 const QString& font)
{
    handler::Job job;
    job.output = output;
    job.title = QStringLiteral("Film");
    job.language = language;
    job.font = font;
    job.dcpDir = dcpDir;
    job.s_or_cc = kind == QLatin1String("cc") ? handler::TrackKind::closedCaptions : handler::TrackKind::subtitles;
    return job;
}

const QByteArray cues = "1\n00:00:00,500 --> 00:00:01,500\nBonjour.\n\n"
                        "2\n00:00:01,600 --> 00:00:02,000\nLe phare\nest loin.\n";

// Keeps what a job reports, progress lines and warnings alike.
struct Collector : core::Reporter {
    QStringList lines;
    void progress(const QString& line) override { lines << line; }
    void warning(const QString& line) override { lines << line; }
};

// Runs the whole job on `srt` (the cues above by default); returns the
// subtitle identifier, or the failure's message in `error`, and what the job
// reported in `reported`.
QString run(handler::Job job, QString* error, const QByteArray& srt = cues, QStringList* reported = nullptr)
{
    QTemporaryDir inputs;
    job.file = inputs.filePath(QStringLiteral("cues.srt"));
    Collector collector;
    QString subtitleId;
    try {
        core::writeFile(job.file, srt);
        subtitleId = handler::main(job, collector);
    } catch (const std::runtime_error& e) {
        *error = QString::fromUtf8(e.what());
    }
    if (reported)
        *reported = collector.lines;
    return subtitleId;
}

QString assetNames(const xml::Element& assetList)
{
    QStringList names;
    for (const xml::Element& asset : assetList.children)
        names << (asset.ns == dcp::ccUri ? QStringLiteral("cc-cpl:") : QString()) + asset.name;
    return names.join(QLatin1Char(','));
}

const xml::Element& firstReel(const xml::Element& playlist)
{
    return *dcp::reelsOf(playlist).first();
}

QString text(const xml::Element& parent, const QString& name)
{
    const xml::Element* child = xml::firstChild(parent, name);
    return child ? child->text : QStringLiteral("(none)");
}

// The track that a reel of the subtitle playlist has and the same reel of the
// package's playlist has not, or nullptr.
const xml::Element* newTrack(const xml::Element& reel, const xml::Element& originalReel)
{
    QStringList known;
    for (const xml::Element& asset : xml::firstChild(originalReel, QStringLiteral("AssetList"))->children)
        known << text(asset, QStringLiteral("Id"));
    for (const xml::Element& asset : xml::firstChild(reel, QStringLiteral("AssetList"))->children)
        if ((asset.name == QLatin1String("MainSubtitle") || asset.name == QLatin1String("MainClosedCaption")) &&
            !known.contains(text(asset, QStringLiteral("Id"))))
            return &asset;
    return nullptr;
}

// The package document of this kind among the files of a snapshot.
QString documentNamed(const Snapshot& files, const QString& kind)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!it.key().contains(QLatin1Char('/')) && dcp::documentKind(it.key()) == kind)
            return it.key();
    return QString();
}

}  // namespace

class PackageUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void hash_data();
    void hash();
    void documentKind_data();
    void documentKind();
    void isEarlierRun_data();
    void isEarlierRun();
    void languageCode_data();
    void languageCode();
    void subtitledTitle_data();
    void subtitledTitle();
    void reelSpans_data();
    void reelSpans();
    void splitByReels_data();
    void splitByReels();
    void blankCue_data();
    void blankCue();
    void commonTitle_data();
    void commonTitle();
    void update_data();
    void update();
    void reels_data();
    void reels();
    void wholeDocuments_data();
    void wholeDocuments();
    void refused_data();
    void refused();
    void realPackages_data();
    void realPackages();
    void commandLine_data();
    void commandLine();

private:
    // Checks a package after an update against its snapshot from before:
    // only the new files were added, only the packing list and asset map
    // changed, every size, hash and length they carry matches its file, the
    // new documents validate, and the backups hold the documents as they were.
    void verifyUpdated(const QString& dcpDir, const Snapshot& before, const QString& subtitleFolder, const QString& font);
};

void PackageUpdateTest::hash_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
    QTest::newRow("abc") << QByteArray("abc") << "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";
    QTest::newRow("three blocks and a bit") << QByteArray(3100, 'k') << "QepIRnTagKmsfYFz/GJ81TFzAvg=";
}

void PackageUpdateTest::hash()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    core::writeFile(path, content);
    QCOMPARE(dcp::hash(path), expected);
    QCOMPARE(dcp::digest(content), expected);
}

void PackageUpdateTest::documentKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("ASSETMAP") << "ASSETMAP" << "asset map";
    QTest::newRow("assetmap.xml") << "assetmap.xml" << "asset map";
    QTest::newRow("asset map backup") << "ASSETMAP.bak" << "";
    QTest::newRow("CPL") << "CPL_ECL01_FTR.xml" << "playlist";
    QTest::newRow("lower-case cpl") << "cpl_6affb8ee-0020-4dff-a53c-17652f6358ab.xml" << "playlist";
    QTest::newRow("PKL") << "PKL_9376cda5-cc7e-49ee-b903-6cbbfa2d2ca0.xml" << "packing list";
    QTest::newRow("lower-case pkl") << "pkl_d199d58b.xml" << "packing list";
    QTest::newRow("packing list backup") << "PKL_x.xml.bak" << "";
    QTest::newRow("media file named after the playlist") << "ECL01-SINGLE-CPL_TST_audio_06.mxf" << "";
    QTest::newRow("VOLINDEX") << "VOLINDEX" << "";
    QTest::newRow("subtitle") << "subs.xml" << "";
}

void PackageUpdateTest::documentKind()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(dcp::documentKind(name), kind);
}

void PackageUpdateTest::isEarlierRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("written here") << "CPL_SUB_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << true;
    QTest::newRow("lower case") << "cpl_sub_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << true;
    QTest::newRow("a title beginning with Sub") << "CPL_Submarine_FTR-1_F_EN-XX.xml" << false;
    QTest::newRow("the package's playlist") << "CPL_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << false;
}

void PackageUpdateTest::isEarlierRun()
{
    QFETCH(QString, name);
    QFETCH(bool, earlier);
    QCOMPARE(dcp::isEarlierRun(name), earlier);
}

void PackageUpdateTest::languageCode_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "" << "en";
    QTest::newRow("code") << "fr" << "fr";
    QTest::newRow("upper-case code") << "FR" << "fr";
    QTest::newRow("code with region") << "de-CH" << "de-CH";
    QTest::newRow("English name") << "French" << "fr";
    QTest::newRow("name in lower case") << "german" << "de";
    QTest::newRow("English") << "English" << "en";
    QTest::newRow("unknown code") << "xx" << "en";
    QTest::newRow("unknown name") << "Klingonese" << "en";
    QTest::newRow("not a language") << "fr; drop" << "en";
}

void PackageUpdateTest::languageCode()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QCOMPARE(dcp::languageCode(language), code);
}

void PackageUpdateTest::subtitledTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("named");
    const QString ov = QStringLiteral("Film_FTR-1_F_EN-XX_UK-U_51_2K_DI_20171218_ECL_IOP_OV");
    QTest::newRow("naming convention, sub") << ov << "sub" << "fr"
                                            << "Film_FTR-1_F_EN-FR_UK-U_51_2K_DI_20171218_ECL_IOP_OV";
    QTest::newRow("naming convention, cc") << ov << "cc" << "en"
                                           << "Film_FTR-1_F_EN-EN-CCAP_UK-U_51_2K_DI_20171218_ECL_IOP_OV";
    QTest::newRow("region of the language left out") << ov << "sub" << "de-CH"
                                                     << "Film_FTR-1_F_EN-DE_UK-U_51_2K_DI_20171218_ECL_IOP_OV";
    QTest::newRow("three-letter audio, subtitles replaced") << "Film_FTR_F_GSW-IT_CH-12" << "sub" << "fr"
                                                            << "Film_FTR_F_GSW-FR_CH-12";
    QTest::newRow("third part kept") << "Film_FTR_F_EN-XX-OCAP_US-PG" << "sub" << "es" << "Film_FTR_F_EN-ES-OCAP_US-PG";
    QTest::newRow("captions marked once") << "Film_FTR_F_EN-EN-CCAP_US" << "cc" << "fr" << "Film_FTR_F_EN-FR-CCAP_US";
    QTest::newRow("title field that looks like a language") << "EN-XX_FTR" << "sub" << "fr" << "EN-XX_FTR (FR subtitles)";
    QTest::newRow("no language field") << "Test_FTR-1_F-119_10_2K_20160524_IOP_OV" << "sub" << "en"
                                       << "Test_FTR-1_F-119_10_2K_20160524_IOP_OV (EN subtitles)";
    QTest::newRow("plain title, sub") << "My film" << "sub" << "fr" << "My film (FR subtitles)";
    QTest::newRow("plain title, cc") << "My film" << "cc" << "fr" << "My film (FR captions)";
    QTest::newRow("empty title") << "" << "sub" << "fr" << "(FR subtitles)";
}

void PackageUpdateTest::subtitledTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(QString, named);
    QCOMPARE(dcp::subtitledTitle(title,
                                    kind == QLatin1String("cc") ? core::TrackKind::closedCaptions
                                                                : core::TrackKind::subtitles,
                                    language),
             named);
}

namespace {

// Reels of these durations (frames) at one edit rate.
QVector<dcp::Timing> reelsOf(const QString& editRate, const QList<int>& durations)
{
    QVector<dcp::Timing> reels;
    for (const int frames : durations)
        reels.append({*core::packageEditRate(editRate), frames, frames});
    return reels;
}

}  // namespace

void PackageUpdateTest::reelSpans_data()
{
    QTest::addColumn<QString>("editRate");
    QTest::addColumn<QList<int>>("durations");
    QTest::addColumn<QString>("spans");  // start-end/length of each reel, in ticks
    QTest::newRow("whole ticks") << "24 1" << QList<int>{48, 72} << "0-500/500 500-1250/750";
    // 30 frames at 24 per second are 312.5 ticks, 23 frames 239.58: the
    // boundaries fall between ticks and are rounded down; the second reel's
    // 240 ticks between its boundaries are one more than it lasts.
    QTest::newRow("boundaries between ticks") << "24 1" << QList<int>{30, 23, 48} << "0-312/312 312-552/239 552-1052/500";
    QTest::newRow("NTSC rate") << "24000 1001" << QList<int>{2400, 2400} << "0-25025/25025 25025-50050/25025";
    QTest::newRow("empty reel") << "25 1" << QList<int>{25, 0, 25} << "0-250/250 250-250/0 250-500/250";
    QTest::newRow("reels past the latest time") << "1 999999999" << QList<int>{999999, 5}
                                                << "0-90000000/90000000 90000000-90000000/90000000";
}

void PackageUpdateTest::reelSpans()
{
    QFETCH(QString, editRate);
    QFETCH(QList<int>, durations);
    QFETCH(QString, spans);
    QStringList found;
    for (const dcp::ReelSpan& span : dcp::reelSpans(reelsOf(editRate, durations)))
        found << QStringLiteral("%1-%2/%3").arg(span.start).arg(span.end).arg(span.length);
    QCOMPARE(found.join(QLatin1Char(' ')), spans);
}

void PackageUpdateTest::splitByReels_data()
{
    QTest::addColumn<QList<int>>("durations");  // frames at 24 per second
    QTest::addColumn<QList<qint64>>("times");   // TimeIn, TimeOut of each cue, in ticks
    QTest::addColumn<QString>("reels");         // cue:TimeIn-TimeOut of each reel, reels separated by "|"
    QTest::addColumn<int>("crossing");
    QTest::addColumn<int>("late");
    QTest::newRow("within the reels") << QList<int>{48, 72} << QList<qint64>{125, 375, 750, 1000}
                                      << "a:125-375|b:250-500" << 0 << 0;
    QTest::newRow("across a boundary") << QList<int>{48, 72} << QList<qint64>{400, 600} << "a:400-500|a:0-100" << 1 << 0;
    QTest::newRow("ends on the boundary") << QList<int>{48, 72} << QList<qint64>{400, 500} << "a:400-500|" << 0 << 0;
    QTest::newRow("starts on the boundary") << QList<int>{48, 72} << QList<qint64>{500, 600} << "|a:0-100" << 0 << 0;
    QTest::newRow("across a whole reel, boundaries between ticks")
        << QList<int>{30, 23, 48} << QList<qint64>{250, 625} << "a:250-312|a:0-239|a:0-73" << 1 << 0;
    QTest::newRow("past the last reel") << QList<int>{48, 72} << QList<qint64>{1200, 1300, 1250, 1260}
                                        << "|a:700-750" << 0 << 2;
    QTest::newRow("zero length stays where it starts") << QList<int>{48, 72} << QList<qint64>{500, 500}
                                                       << "|a:0-0" << 0 << 0;
    QTest::newRow("empty middle reel") << QList<int>{48, 0, 48} << QList<qint64>{400, 600}
                                       << "a:400-500||a:0-100" << 1 << 0;
}

void PackageUpdateTest::splitByReels()
{
    QFETCH(QList<int>, durations);
    QFETCH(QList<qint64>, times);
    QFETCH(QString, reels);
    QFETCH(int, crossing);
    QFETCH(int, late);
    core::SubtitleTable table;
    for (int i = 0; i + 1 < times.size(); i += 2)
        table.append({times[i], times[i + 1], {core::plainLine(QString(QChar('a' + i / 2)))}});
    const dcp::ReelCues split = dcp::splitByReels(table, reelsOf(QStringLiteral("24 1"), durations));
    QStringList found;
    for (const core::SubtitleTable& reel : split.reels) {
        QStringList cuesOfReel;
        for (const core::Cue& cue : reel)
            cuesOfReel << QStringLiteral("%1:%2-%3").arg(core::textOf(cue.lines.first())).arg(cue.TimeIn).arg(cue.TimeOut);
        found << cuesOfReel.join(QLatin1Char(' '));
    }
    QCOMPARE(found.join(QLatin1Char('|')), reels);
    QCOMPARE(split.crossing, crossing);
    QCOMPARE(split.late, late);
}

void PackageUpdateTest::blankCue_data()
{
    QTest::addColumn<QString>("editRate");
    QTest::addColumn<int>("frames");  // of the reel
    QTest::addColumn<bool>("firstReel");
    QTest::addColumn<QString>("times");  // TimeIn-TimeOut in ticks, rounded down
    QTest::newRow("first reel: 4 s in") << "24 1" << 480 << true << "1000-1156";
    QTest::newRow("later reel: 1 s in") << "24 1" << 480 << false << "250-406";
    QTest::newRow("25 per second") << "25 1" << 250 << true << "1000-1150";
    QTest::newRow("NTSC rate: the first frame from 4 s on") << "24000 1001" << 480 << true << "1001-1157";
    QTest::newRow("first reel shorter than 4 s and 15 frames") << "24 1" << 48 << true << "343-500";
    QTest::newRow("later reel shorter than 1 s and 15 frames") << "24 1" << 23 << false << "83-239";
    QTest::newRow("reel shorter than 15 frames: all of it") << "24 1" << 10 << false << "0-104";
    QTest::newRow("empty reel") << "25 1" << 0 << true << "0-0";
}

// A reel without cues holds one no-break space for 15 frames, where the
// reel has room for it.
void PackageUpdateTest::blankCue()
{
    QFETCH(QString, editRate);
    QFETCH(int, frames);
    QFETCH(bool, firstReel);
    QFETCH(QString, times);
    const core::Cue cue = dcp::blankCue(*core::packageEditRate(editRate), frames, firstReel);
    QCOMPARE(QStringLiteral("%1-%2").arg(cue.TimeIn).arg(cue.TimeOut), times);
    QCOMPARE(core::textsOf(cue.lines), QStringList{QStringLiteral("\u00A0")});
    QVERIFY(cue.lines.plain(0));
}

void PackageUpdateTest::commonTitle_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("common");
    QTest::newRow("one title is its own") << QStringList{"Film A"} << "Film A";
    QTest::newRow("naming convention: cut before the language field")
        << QStringList{"ECL01-SINGLE-CPL_TST_S_EN-XX_UK-U_71_2K_DI_20171218_ECL_IOP_OV",
                       "ECL01-SINGLE-CPL_TST_S_EN-FR_UK-U_71_2K_DI_20171218_ECL_IOP_OV"}
        << "ECL01-SINGLE-CPL_TST_S";
    QTest::newRow("three titles")
        << QStringList{"Harbour_FTR_F_EN-XX_INT", "Harbour_FTR_F_FR-XX_INT", "Harbour_FTR_F_EN-DE_INT"}
        << "Harbour_FTR_F";
    QTest::newRow("a title and the same with more: whole") << QStringList{"usual", "usual (FR subtitles)"} << "usual";
    QTest::newRow("whole fields shared") << QStringList{"A_B", "A_B_C"} << "A_B";
    QTest::newRow("a field ended by the beginning") << QStringList{"A_B_", "A_B_C"} << "A_B";
    QTest::newRow("words: cut before the differing one") << QStringList{"Film A", "Film B"} << "Film";
    QTest::newRow("the same titles") << QStringList{"X_Y", "X_Y"} << "X_Y";
    QTest::newRow("a beginning that is no field") << QStringList{"Harbour", "Harbinger"} << "";
    QTest::newRow("nothing shared") << QStringList{"Harbour", "Lighthouse"} << "";
}

void PackageUpdateTest::commonTitle()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, common);
    QCOMPARE(dcp::commonTitle(titles), common);
}

void PackageUpdateTest::verifyUpdated(const QString& dcpDir, const Snapshot& before, const QString& subtitleFolder,
                               const QString& font)
{
    const Snapshot after = snapshot(dcpDir);
    const QString playlistName = fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"));
    const QString packingListName = documentNamed(before, QStringLiteral("packing list"));
    const QString assetMapName = documentNamed(before, QStringLiteral("asset map"));
    const QString originalName = documentNamed(before, QStringLiteral("playlist"));
    const xml::Element original = xml::parse(before[originalName], originalName);
    const xml::Element playlist = parsed(QDir(dcpDir).filePath(playlistName));

    // Every reel has a new track with the reel's timing, whose document (and
    // font) lies in a folder named by its id, the same bytes as in the output:
    // the whole film's for a single reel, the reel's own for several.
    const QVector<const xml::Element*> reels = dcp::reelsOf(playlist);
    const QVector<const xml::Element*> originalReels = dcp::reelsOf(original);
    QCOMPARE(reels.size(), originalReels.size());
    QStringList expectedAdded = {playlistName};
    QStringList documents;
    for (int i = 0; i < reels.size(); ++i) {
        const xml::Element* track = newTrack(*reels[i], *originalReels[i]);
        QVERIFY2(track, qPrintable(QStringLiteral("reel %1 has no new track").arg(i + 1)));
        const QString id = text(*track, QStringLiteral("Id")).mid(9);
        const QString document = id + QStringLiteral("/subtitle.xml");
        documents << document;
        expectedAdded << document;
        const QString copies = reels.size() == 1 ? subtitleFolder : QDir(subtitleFolder).filePath(id);
        QCOMPARE(after[document], core::readFile(copies + QStringLiteral("/subtitle.xml")));
        if (!font.isEmpty()) {
            expectedAdded << id + QLatin1Char('/') + font;
            QCOMPARE(after[id + QLatin1Char('/') + font], core::readFile(copies + QLatin1Char('/') + font));
        }
        const xml::Element subtitle = xml::parse(after[document], document);
        QVERIFY2(after[document].contains("<Subtitle "), qPrintable(document + QStringLiteral(" holds no cue")));
        QCOMPARE(text(subtitle, QStringLiteral("SubtitleID")), id);
        QCOMPARE(text(subtitle, QStringLiteral("ReelNumber")), QString::number(i + 1));
        const dcp::Timing timing = dcp::timingOf(*originalReels[i], i + 1, originalName);
        QCOMPARE(QStringList({text(*track, QStringLiteral("EditRate")), text(*track, QStringLiteral("IntrinsicDuration")),
                              text(*track, QStringLiteral("EntryPoint")), text(*track, QStringLiteral("Duration"))}),
                 QStringList({timing.editRate.text(), QString::number(timing.intrinsicDuration), QStringLiteral("0"),
                              QString::number(timing.duration)}));
        if (track->ns == dcp::ccUri)
            QCOMPARE(text(*track, QStringLiteral("Hash")), dcp::digest(after[document]));
    }

    // Only the packing list and asset map changed; the added files are the expected ones.
    QStringList added = after.keys();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
        added.removeOne(it.key());
        if (it.key() != packingListName && it.key() != assetMapName)
            QVERIFY2(after[it.key()] == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    }
    std::sort(added.begin(), added.end());
    std::sort(expectedAdded.begin(), expectedAdded.end());
    QCOMPARE(added, expectedAdded);
    QCOMPARE(core::readFile(QDir(subtitleFolder).filePath(packingListName + QStringLiteral(".bak"))), before[packingListName]);
    QCOMPARE(core::readFile(QDir(subtitleFolder).filePath(assetMapName + QStringLiteral(".bak"))), before[assetMapName]);

    // Every length in the asset map and every size and hash in the packing list match the files there.
    QMap<QString, QString> pathOf;
    const xml::Element assetMap = parsed(QDir(dcpDir).filePath(assetMapName));
    for (const xml::Element& asset : xml::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        const xml::Element& chunk = xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        pathOf.insert(text(asset, QStringLiteral("Id")), path);
        if (after.contains(path) && xml::firstChild(chunk, QStringLiteral("Length")))
            QCOMPARE(text(chunk, QStringLiteral("Length")), QString::number(after[path].size()));
    }
    const xml::Element packingList = parsed(QDir(dcpDir).filePath(packingListName));
    QVERIFY(pathOf.contains(text(packingList, QStringLiteral("Id"))));
    QStringList checked;
    for (const xml::Element& asset : xml::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString path = pathOf.value(text(asset, QStringLiteral("Id")));
        if (!after.contains(path))
            continue;
        QCOMPARE(text(asset, QStringLiteral("Size")), QString::number(after[path].size()));
        QCOMPARE(text(asset, QStringLiteral("Hash")), dcp::hash(QDir(dcpDir).filePath(path)));
        checked << path;
        // The packing list names the new composition by its title.
        if (path == playlistName)
            QCOMPARE(text(asset, QStringLiteral("AnnotationText")), text(playlist, QStringLiteral("ContentTitleText")));
    }
    for (const QString& path : expectedAdded)
        QVERIFY2(checked.contains(path), qPrintable(path + QStringLiteral(" is not in the packing list")));
    QVERIFY(!xml::firstChild(packingList, QStringLiteral("Signature")));
    // The packing list's title is one that both playlists' titles begin with;
    // it has none when they share no word.
    const QString packingListTitle = text(packingList, QStringLiteral("AnnotationText"));
    const QStringList titles = {text(original, QStringLiteral("ContentTitleText")),
                                text(playlist, QStringLiteral("ContentTitleText"))};
    if (packingListTitle == QLatin1String("(none)")) {
        static const QRegularExpression separator(QStringLiteral("[_\\s]"));
        QVERIFY2(titles[0].section(separator, 0, 0) != titles[1].section(separator, 0, 0),
                 qPrintable(titles.join('|')));
    } else {
        for (const QString& title : titles)
            QVERIFY2(!packingListTitle.isEmpty() && title.startsWith(packingListTitle),
                     qPrintable(packingListTitle + QStringLiteral(" does not begin ") + title));
    }

    REQUIRE_SCHEMAS();
    const QString playlistPath = QDir(dcpDir).filePath(playlistName);
    const bool closedCaptions = core::readFile(playlistPath).contains(dcp::ccUri.toUtf8());
    QCOMPARE(support::schemaProblem(playlistPath, closedCaptions ? QStringLiteral("Interop-CPL-with-CC.xsd")
                                                     : QStringLiteral("PROTO-ASDCP-CPL-20040511.xsd")),
             QString());
    QCOMPARE(support::schemaProblem(QDir(dcpDir).filePath(packingListName), QStringLiteral("PROTO-ASDCP-PKL-20040311.xsd")), QString());
    QCOMPARE(support::schemaProblem(QDir(dcpDir).filePath(assetMapName), QStringLiteral("PROTO-ASDCP-AM-20040311.xsd")), QString());
    for (const QString& document : documents)
        QCOMPARE(support::schemaProblem(QDir(dcpDir).filePath(document), QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
}

void PackageUpdateTest::update_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("assets");  // the first reel's asset list afterwards
    QTest::addColumn<QString>("track");   // the added track's children
    const QString sub = QStringLiteral("Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=48;EntryPoint=0;Duration=48;Language=");
    const QString cc = QStringLiteral("Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=48;EntryPoint=0;Duration=48;Hash=HASH");
    QTest::newRow("usual names, sub") << "usual" << "sub" << "French" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("usual names, cc") << "usual" << "cc" << "French"
                                     << "MainPicture,MainSound,cc-cpl:MainClosedCaption" << cc;
    QTest::newRow("lower-case names sorting out of order") << "lowercase-names" << "sub" << "de-CH"
                                                           << "MainPicture,MainSound,MainSubtitle" << sub + "de-CH";
    QTest::newRow("no annotations, no Duration") << "no-annotations" << "sub" << ""
                                                 << "MainPicture,MainSound,MainSubtitle"
                                                 << "Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=60;EntryPoint=0;"
                                                    "Duration=48;Language=en";
    QTest::newRow("MainMarkers first, own name of the language") << "markers-first" << "sub" << "Deutsch"
                                       << "MainMarkers,MainPicture,MainSound,MainSubtitle"
                                       << "Id=SUBTITLE;EditRate=25 1;IntrinsicDuration=50;EntryPoint=0;Duration=50;"
                                          "Language=de";
    QTest::newRow("MainSubtitle present, cc") << "subtitle-present" << "cc" << ""
                                              << "MainPicture,MainSound,MainSubtitle,cc-cpl:MainClosedCaption" << cc;
    QTest::newRow("foreign element, sub goes before it")
        << "foreign-element" << "sub" << "en" << "MainPicture,MainSound,MainSubtitle,cc-cpl:MainClosedCaption" << sub + "en";
    QTest::newRow("two reels") << "two-reels" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("two reels, cc") << "two-reels" << "cc" << "fr" << "MainPicture,MainSound,cc-cpl:MainClosedCaption"
                                   << cc;
    QTest::newRow("three reels, EntryPoint not 0")
        << "three-reels" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle"
        << "Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=40;EntryPoint=0;Duration=30;Language=fr";
    QTest::newRow("signed") << "signed" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("packing list name without its Id")
        << "pkl-named-without-id" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
}

void PackageUpdateTest::update()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(QString, assets);
    QFETCH(QString, track);
    const support::PackageScene scene(QDir(ourPackages).filePath(package));
    const QString& dcpDir = scene.package;
    const QString& output = scene.out;
    const Snapshot before = snapshot(dcpDir);

    QString error;
    const QString subtitleId = run(job(kind, dcpDir, output, language, QString()), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QString());
    if (QTest::currentTestFailed())
        return;

    const QString originalName = documentNamed(before, QStringLiteral("playlist"));
    const xml::Element original = xml::parse(before[originalName], originalName);
    const QString playlistName = fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"));
    const xml::Element playlist = parsed(QDir(dcpDir).filePath(playlistName));

    const xml::Element& reel = firstReel(playlist);
    QCOMPARE(assetNames(*xml::firstChild(reel, QStringLiteral("AssetList"))), assets);
    const xml::Element& added = *newTrack(reel, firstReel(original));
    const QString addedId = text(added, QStringLiteral("Id"));
    QStringList children;
    for (const xml::Element& child : added.children)
        children << child.name + QLatin1Char('=') + child.text;
    const QString subtitleHash = dcp::hash(QDir(dcpDir).filePath(addedId.mid(9) + QStringLiteral("/subtitle.xml")));
    QCOMPARE(children.join(QLatin1Char(';'))
                 .replace(addedId, QStringLiteral("SUBTITLE"))
                 .replace(subtitleHash, QStringLiteral("HASH")),
             track);

    // The playlist, its content version and every reel have new Ids, each its own.
    const QString playlistId = text(playlist, QStringLiteral("Id"));
    QCOMPARE(playlistId, QStringLiteral("urn:uuid:") + playlistName.mid(8, 36));
    QStringList oldIds = {text(original, QStringLiteral("Id")),
                          text(*xml::firstChild(original, QStringLiteral("ContentVersion")), QStringLiteral("Id"))};
    QStringList newIds = {playlistId,
                          text(*xml::firstChild(playlist, QStringLiteral("ContentVersion")), QStringLiteral("Id"))};
    const QVector<const xml::Element*> originalReels = dcp::reelsOf(original);
    const QVector<const xml::Element*> newReels = dcp::reelsOf(playlist);
    for (int i = 0; i < newReels.size(); ++i) {
        oldIds << text(*originalReels[i], QStringLiteral("Id"));
        newIds << text(*newReels[i], QStringLiteral("Id"));
    }
    for (const QString& id : newIds) {
        QVERIFY(id.startsWith(QStringLiteral("urn:uuid:")));
        QVERIFY2(!oldIds.contains(id), qPrintable(id));
        QCOMPARE(newIds.count(id), 1);
    }
    // Apart from their Ids and new tracks, the reels are the package's.
    for (int i = 0; i < newReels.size(); ++i) {
        xml::Element reelWithout = *newReels[i];
        auto& reelAssets = xml::firstChild(reelWithout, QStringLiteral("AssetList"))->children;
        const QString trackId = text(*newTrack(*newReels[i], *originalReels[i]), QStringLiteral("Id"));
        reelAssets.erase(std::remove_if(reelAssets.begin(), reelAssets.end(),
                                        [&](const xml::Element& e) { return text(e, QStringLiteral("Id")) == trackId; }),
                         reelAssets.end());
        xml::firstChild(reelWithout, QStringLiteral("Id"))->text = text(*originalReels[i], QStringLiteral("Id"));
        QCOMPARE(xml::prettify(reelWithout), xml::prettify(*originalReels[i]));
    }
    QVERIFY(!xml::firstChild(playlist, QStringLiteral("Signer")));
    QVERIFY(!xml::firstChild(playlist, QStringLiteral("Signature")));
}

namespace {

// An SRT file of one-line cues, each given as "start end text" (SRT times).
QByteArray srtOf(const QStringList& cues)
{
    QByteArray srt;
    for (int i = 0; i < cues.size(); ++i) {
        const QStringList parts = cues[i].split(QLatin1Char(' '));
        srt += QStringLiteral("%1\n%2 --> %3\n%4\n\n").arg(i + 1).arg(parts[0], parts[1], parts[2]).toUtf8();
    }
    return srt;
}

// A subtitle document's cues as "SpotNumber TimeIn TimeOut text" (the text
// of its first line as written), separated by "|".
QString cuesOf(const QByteArray& document)
{
    static const QRegularExpression cue(
        QStringLiteral("<Subtitle SpotNumber=\"(\\d+)\" TimeIn=\"([0-9:]+)\" TimeOut=\"([0-9:]+)\".*?"
                       "<Text[^>]*>([^<]*)</Text>.*?</Subtitle>"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList cues;
    for (auto it = cue.globalMatch(QString::fromUtf8(document)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        cues << QStringList{match.captured(1), match.captured(2), match.captured(3), match.captured(4)}.join(' ');
    }
    return cues.join(QLatin1Char('|'));
}

}  // namespace

void PackageUpdateTest::reels_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("input");     // cues as srtOf takes them
    QTest::addColumn<QStringList>("reels");     // each reel's cues as cuesOf gives them
    QTest::addColumn<QStringList>("reported");  // among the lines the job reports
    // Two reels of 2 and 3 seconds: a cue runs across the boundary, one past the end.
    const QStringList twoReels = {"00:00:00,500 00:00:01,500 A", "00:00:01,600 00:00:02,400 B",
                                  "00:00:03,000 00:00:04,000 C", "00:00:04,500 00:00:05,500 D"};
    const QStringList twoReelsCut = {"1 00:00:00:125 00:00:01:125 A|2 00:00:01:150 00:00:02:000 B",
                                     "1 00:00:00:000 00:00:00:100 B|2 00:00:01:000 00:00:02:000 C|"
                                     "3 00:00:02:125 00:00:03:000 D"};
    const QStringList twoReelsReported = {
        "1 of 4 cues end after the package's last reel, which ends at 00:00:05:00 at 24 fps (reel 2) (the last ends "
        "0.5 s after it), so what runs "
        "past it will not be shown",
        "1 of 4 cues run across a boundary between reels and are cut there, one part in each reel (the first, \"B\", "
        "at the end of reel 1, 00:00:02:00 at 24 fps)",
        "Reel 1 of 2: 2 cues in ", "Reel 2 of 2: 3 cues in "};
    QTest::newRow("two reels, sub") << "two-reels" << "sub" << twoReels << twoReelsCut << twoReelsReported;
    QTest::newRow("two reels, cc") << "two-reels" << "cc" << twoReels << twoReelsCut << twoReelsReported;
    // Three reels of 30 (from frame 10 on), 23 and 48 frames at 24 per second:
    // boundaries at 312.5 and 552.08 ticks, rounded down.
    // A reel without cues holds one blank cue of 15 frames, 4 s into the first
    // reel, 1 s into a later one, or as early as a short reel needs.
    const QString blank = QStringLiteral(" \u00A0");
    QTest::newRow("three reels, the second without cues")
        << "three-reels" << "sub"
        << QStringList{"00:00:00,200 00:00:01,000 A", "00:00:02,400 00:00:03,000 B", "00:00:04,000 00:00:05,000 C"}
        << QStringList{"1 00:00:00:050 00:00:01:000 A", "1 00:00:00:083 00:00:00:239" + blank,
                       "1 00:00:00:048 00:00:00:198 B|2 00:00:01:198 00:00:02:000 C"}
        << QStringList{"Reel 2 of 3 has no cues: its document holds one blank cue", "Reel 2 of 3: 1 cue in ",
                       "1 of 3 cues end after the package's last reel, which ends at 00:00:04:05 at 24 fps (reel 3) (the "
                       "last ends 0.792 s after it)"};
    QTest::newRow("two reels, cues in the first only")
        << "two-reels" << "sub" << QStringList{"00:00:00,500 00:00:01,500 A"}
        << QStringList{"1 00:00:00:125 00:00:01:125 A", "1 00:00:01:000 00:00:01:156" + blank}
        << QStringList{"Reel 2 of 2 has no cues"};
    QTest::newRow("two reels, cc, cues in the second only")
        << "two-reels" << "cc" << QStringList{"00:00:03,000 00:00:04,000 C"}
        << QStringList{"1 00:00:01:093 00:00:02:000" + blank, "1 00:00:01:000 00:00:02:000 C"}
        << QStringList{"Reel 1 of 2 has no cues"};
    QTest::newRow("three reels, a cue across all three")
        << "three-reels" << "cc" << QStringList{"00:00:01,000 00:00:02,500 A"}
        << QStringList{"1 00:00:01:000 00:00:01:062 A", "1 00:00:00:000 00:00:00:239 A", "1 00:00:00:000 00:00:00:073 A"}
        << QStringList{"1 of 1 cues run across a boundary between reels"};
}

// Each reel's document holds the cues shown in it, with times from its
// start; the output keeps the whole film's document beside the reels'.
void PackageUpdateTest::reels()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QStringList, input);
    QFETCH(QStringList, reels);
    QFETCH(QStringList, reported);
    const support::PackageScene scene(QDir(ourPackages).filePath(package));
    const QString& dcpDir = scene.package;
    const QString& output = scene.out;
    const Snapshot before = snapshot(dcpDir);

    QString error;
    QStringList lines;
    const QString font = QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf");
    const QString subtitleId =
        run(job(kind, dcpDir, output, QStringLiteral("fr"), font), &error, srtOf(input), &lines);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString subtitleFolder = QDir(output).filePath(subtitleId);
    verifyUpdated(dcpDir, before, subtitleFolder, QStringLiteral("Title.ttf"));
    if (QTest::currentTestFailed())
        return;
    for (const QString& line : reported)
        QVERIFY2(lines.join(QLatin1Char('\n')).contains(line), qPrintable(line + QStringLiteral(" not in:\n") + lines.join('\n')));

    const QString originalName = documentNamed(before, QStringLiteral("playlist"));
    const xml::Element original = xml::parse(before[originalName], originalName);
    const xml::Element playlist = parsed(QDir(dcpDir).filePath(fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"))));
    QStringList found;
    for (int i = 0; i < reels.size(); ++i) {
        const QString id = text(*newTrack(*dcp::reelsOf(playlist)[i], *dcp::reelsOf(original)[i]),
                                QStringLiteral("Id")).mid(9);
        found << cuesOf(core::readFile(QDir(dcpDir).filePath(id + QStringLiteral("/subtitle.xml"))));
    }
    QCOMPARE(found, reels);

    // The whole film's document keeps every cue as read.
    QCOMPARE(cuesOf(core::readFile(subtitleFolder + QStringLiteral("/subtitle.xml"))).count(QLatin1Char('|')) + 1,
             input.size());
    QCOMPARE(QDir(subtitleFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), reels.size());
}

void PackageUpdateTest::wholeDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("font");
    QTest::newRow("sub with a font") << "sub" << QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf");
    QTest::newRow("cc without a font") << "cc" << "";
}

void PackageUpdateTest::wholeDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, font);
    const support::PackageScene scene(QDir(ourPackages).filePath(QStringLiteral("usual")));

    // Counted identifiers make the new documents, and so their hashes, the same on every run.
    core::setIdSourceForTests(support::countedIds());
    QString error;
    run(job(kind, scene.package, scene.out, QStringLiteral("French"), font), &error);
    core::setIdSourceForTests({});
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QString expected = QDir(ourPackages).filePath(QStringLiteral("expected/usual-") + kind + QLatin1Char('/'));
    const QStringList documents = {fileMatching(scene.package, QStringLiteral("CPL_SUB_*.xml")),
                                   fileMatching(scene.package, QStringLiteral("PKL_*.xml")), QStringLiteral("ASSETMAP")};
    const QStringList expectedNames = {QStringLiteral("CPL_SUB.xml"), QStringLiteral("PKL.xml"), QStringLiteral("ASSETMAP")};
    for (int i = 0; i < documents.size(); ++i)
        QCOMPARE(QString::fromUtf8(core::readFile(QDir(scene.package).filePath(documents[i]))),
                 QString::fromUtf8(core::readFile(expected + expectedNames[i])));
}

void PackageUpdateTest::refused_data()
{
    QTest::addColumn<QString>("package");  // "" for a folder that does not exist
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");   // what is done to the copy first
    QTest::addColumn<QString>("file");     // the file it is done to (a pattern)
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");  // a part of the failure's message
    QTest::newRow("missing folder") << "" << "sub" << "" << "" << "" << "" << "does not exist";
    QTest::newRow("two playlists") << "usual" << "sub" << "copy" << "CPL_*.xml" << "CPL_copy.xml" << ""
                                   << "holds 2 compositions: urn:uuid:7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868 (\"usual\") in "
                                      "CPL_7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868.xml, urn:uuid:7e13cc6e-0d9f-4e93-96f9-"
                                      "2b1a3e78b868 (\"usual\") in CPL_copy.xml; choose one by its Id (--cpl ID)";
    QTest::newRow("no packing list") << "usual" << "sub" << "remove" << "PKL_*.xml" << "" << ""
                                     << "holds no packing list";
    QTest::newRow("no asset map") << "usual" << "sub" << "remove" << "ASSETMAP" << "" << "" << "holds no asset map";
    QTest::newRow("unparseable packing list") << "usual" << "sub" << "replace" << "PKL_*.xml" << "</PackingList>" << ""
                                              << "PKL_ac0cde2b-52dd-4346-9c50-409b178b7818.xml, line";
    QTest::newRow("not an Interop playlist") << "usual" << "sub" << "replace" << "CPL_*.xml" << "PROTO-ASDCP-CPL-20040511#"
                                             << "schemas/429-7/2006/CPL" << "is not an Interop playlist";
    QTest::newRow("MainSubtitle present") << "subtitle-present" << "sub" << "" << "" << "" << ""
                                          << "already has a MainSubtitle";
    QTest::newRow("MainClosedCaption present") << "foreign-element" << "cc" << "" << "" << "" << ""
                                               << "already has a MainClosedCaption";
    QTest::newRow("no reel list") << "no-reel-list" << "sub" << "" << "" << "" << "" << "has no reel";
    QTest::newRow("no asset list") << "usual" << "sub" << "replace" << "CPL_*.xml" << "AssetList>" << "Assets>"
                                   << "has no asset list";
    QTest::newRow("no edit rate") << "usual" << "sub" << "replace" << "CPL_*.xml" << "<EditRate>24 1</EditRate>" << ""
                                  << "the MainPicture of reel 1 in";
    QTest::newRow("edit rate not a number") << "usual" << "sub" << "replace" << "CPL_*.xml" << ">24 1<" << ">fast<"
                                            << "has the EditRate \"fast\"";
    QTest::newRow("no title") << "usual" << "sub" << "replace" << "CPL_*.xml"
                              << "<ContentTitleText>usual</ContentTitleText>" << "" << "has no ContentTitleText";
    QTest::newRow("encrypted") << "usual" << "cc" << "replace" << "CPL_*.xml" << "<Hash>Qv36"
                               << "<KeyId>urn:uuid:0d1c2b3a-4f5e-4d7c-8b9a-a1b2c3d4e5f6</KeyId><Hash>Qv36"
                               << "is encrypted (the MainPicture of reel 1 in";
    QTest::newRow("reels at two edit rates")
        << "two-reels" << "sub" << "replace" << "CPL_*.xml" << "<EditRate>24 1</EditRate>\n          <IntrinsicDuration>72"
        << "<EditRate>25 1</EditRate>\n          <IntrinsicDuration>72"
        << "reel 2 in \"DIR/package/CPL_c6d458a1-f462-43e6-b069-7710eb767c03.xml\" runs at the edit rate \"25 1\" and "
           "reel 1 at \"24 1\"";
    QTest::newRow("packing list not in the asset map")
        << "usual" << "sub" << "replace" << "ASSETMAP" << "urn:uuid:ac0cde2b" << "urn:uuid:00000000"
        << "lists no asset with the Id \"urn:uuid:ac0cde2b";
    QTest::newRow("output folder is the package") << "usual" << "sub" << "output" << "" << "" << ""
                                                  << "is the package folder";
}

void PackageUpdateTest::refused()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    const support::PackageScene scene(package.isEmpty() ? QString() : QDir(ourPackages).filePath(package));
    const QString& dcpDir = scene.package;
    QString output = scene.out;
    const QString target = file.isEmpty() ? QString() : QDir(dcpDir).filePath(fileMatching(dcpDir, file));
    if (action == QLatin1String("copy"))
        QVERIFY(QFile::copy(target, QDir(dcpDir).filePath(from)));
    else if (action == QLatin1String("remove"))
        QVERIFY(QFile::remove(target));
    else if (action == QLatin1String("replace"))
        core::writeFile(target, core::readFile(target).replace(from.toUtf8(), to.toUtf8()));
    else if (action == QLatin1String("output"))
        output = dcpDir;
    const Snapshot before = snapshot(scene.root);

    QString error;
    run(job(kind, dcpDir, output, QStringLiteral("fr"), QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf")), &error);
    QVERIFY2(error.contains(QString(message).replace(QStringLiteral("DIR"), scene.root)), qPrintable(error));
    QVERIFY(snapshot(scene.root) == before);
    if (output != dcpDir)
        QVERIFY(QDir(output).isEmpty());
}

void PackageUpdateTest::realPackages_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome");  // the subtitled composition's title, or a part of the refusal
    QTest::addColumn<bool>("refused");
    const QString ecl01 = QStringLiteral("ECL01-SINGLE-CPL_TST_S_%1_UK-U_71_2K_DI_20171218_ECL_IOP_OV");
    QTest::newRow("ECL01, 6 reels, sub") << "ClairMeta_Data_ECL01_IOP_OV" << "sub" << ecl01.arg("EN-EN") << false;
    QTest::newRow("ECL01, 6 reels, cc") << "ClairMeta_Data_ECL01_IOP_OV" << "cc" << ecl01.arg("EN-EN-CCAP") << false;
    QTest::newRow("ECL29, encrypted, sub") << "ClairMeta_Data_ECL29_IOP_OV_encrypted" << "sub"
                                           << "is encrypted (the MainPicture of reel 1 in" << true;
    QTest::newRow("ECL29, encrypted, cc") << "ClairMeta_Data_ECL29_IOP_OV_encrypted" << "cc"
                                          << "would need a new signature and a new key delivery message" << true;
    QTest::newRow("ECL33, 6 reels with subtitles, sub") << "ClairMeta_Data_ECL33_IOP_OV_subtitles" << "sub"
                                                        << "reel 1 in" << true;
    QTest::newRow("ECL33, 6 reels with subtitles, cc")
        << "ClairMeta_Data_ECL33_IOP_OV_subtitles" << "cc"
        << "ECL33-SINGLE-CPL_TST_S_EN-EN-CCAP_UK-U_51_2K_DI_20180103_ECL_IOP_OV" << false;
    QTest::newRow("dcp_test3, signed, sub") << "libdcp_dcp_test3" << "sub"
                                            << "Test_FTR-1_F-119_10_2K_20160524_IOP_OV (EN subtitles)" << false;
    QTest::newRow("dcp_test3, signed, cc") << "libdcp_dcp_test3" << "cc"
                                           << "Test_FTR-1_F-119_10_2K_20160524_IOP_OV (EN captions)" << false;
    QTest::newRow("dcp_test7, sub") << "libdcp_dcp_test7" << "sub" << "A Test DCP (EN subtitles)" << false;
    QTest::newRow("dcp_test7, cc") << "libdcp_dcp_test7" << "cc" << "A Test DCP (EN captions)" << false;
    QTest::newRow("write_interop_subtitle_test3, sub") << "libdcp_write_interop_subtitle_test3" << "sub"
                                                       << "already has a MainSubtitle" << true;
    QTest::newRow("write_interop_subtitle_test3, cc") << "libdcp_write_interop_subtitle_test3" << "cc"
                                                      << "My film (EN captions)" << false;
    QTest::newRow("ClairMeta_Data_XML, a playlist alone") << "ClairMeta_Data_XML" << "sub" << "holds no packing list"
                                                          << true;
}

void PackageUpdateTest::realPackages()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    QFETCH(bool, refused);
    const QString source = fixtures + QStringLiteral("/dcp/") + package;
    REQUIRE_SHARED(source, QStringLiteral("the real Interop packages"));
    const support::PackageScene scene(source);
    const QString& dcpDir = scene.package;
    const QString& output = scene.out;
    const Snapshot before = snapshot(dcpDir);

    QString error;
    const QString font = QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf");
    const QString subtitleId = run(job(kind, dcpDir, output, QStringLiteral("English"), font), &error);
    if (refused) {
        QVERIFY2(error.contains(outcome), qPrintable(error));
        QVERIFY(snapshot(dcpDir) == before);
        QVERIFY(QDir(output).isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QStringLiteral("Title.ttf"));
    const xml::Element playlist = parsed(QDir(dcpDir).filePath(fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"))));
    QCOMPARE(text(playlist, QStringLiteral("ContentTitleText")), outcome);

    const Snapshot updated = snapshot(dcpDir);
    const Snapshot outputBefore = snapshot(output);
    run(job(kind, dcpDir, output, QString(), QString()), &error);
    QVERIFY2(error.startsWith(QStringLiteral("Sub exists already")), qPrintable(error));
    QVERIFY(snapshot(dcpDir) == updated);
    QVERIFY(snapshot(output) == outputBefore);
}

void PackageUpdateTest::commandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("title");  // of the subtitled composition
    QTest::newRow("sub") << QStringList{QStringLiteral("--language"), QStringLiteral("French")}
                         << "no-annotations (FR subtitles)";
    QTest::newRow("cc, title chosen") << QStringList{QStringLiteral("--cc"), QStringLiteral("--playlist-title"),
                                                     QStringLiteral("Phare <VF> & CC")}
                                      << "Phare <VF> & CC";
}

void PackageUpdateTest::commandLine()
{
    QFETCH(QStringList, options);
    QFETCH(QString, title);
    const support::PackageScene scene(QDir(ourPackages).filePath(QStringLiteral("no-annotations")));
    const QString& dcpDir = scene.package;
    const QString& output = scene.out;
    const Snapshot before = snapshot(dcpDir);
    const QString font = QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf");
    const QStringList arguments = options + QStringList{QStringLiteral("--output"), output, QStringLiteral("--dcp"), dcpDir,
                                                        QStringLiteral("--font"), font,
                                                        QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/cues.srt")};
    const auto cli = [&](QString* out, QString* err) {
        const support::Run run = support::runCli(arguments);
        *out = run.out;
        *err = run.err;
        return run.crashed || run.hung ? -1 : run.exitCode;
    };

    QString out, err;
    QCOMPARE(cli(&out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    const QString subtitleId = QDir(output).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QVERIFY2(out.contains(QStringLiteral("Warning: 1 of 2 cues end after the package's first reel, which ends at "
                                         "00:00:02:00 at 24 fps (the last ends 1 s after it), so they will not be "
                                         "shown")),
             qPrintable(out));
    for (const QString& line : {QStringLiteral("Added ") + QDir(dcpDir).filePath(subtitleId + QStringLiteral("/subtitle.xml")),
                                QStringLiteral("Added ") + QDir(dcpDir).filePath(subtitleId + QStringLiteral("/Title.ttf")),
                                QStringLiteral("Added ") + QDir(dcpDir).filePath(QStringLiteral("CPL_SUB_")),
                                QStringLiteral("Rewrote ") + QDir(dcpDir).filePath(QStringLiteral("PKL_")),
                                QStringLiteral("Rewrote ") + QDir(dcpDir).filePath(QStringLiteral("ASSETMAP"))})
        QVERIFY2(out.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + out));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QStringLiteral("Title.ttf"));
    QVERIFY2(out.contains(QStringLiteral("The subtitled composition is \"%1\"\n").arg(title)), qPrintable(out));
    const xml::Element playlist = parsed(QDir(dcpDir).filePath(fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"))));
    QCOMPARE(text(playlist, QStringLiteral("ContentTitleText")), title);

    const Snapshot updated = snapshot(dcpDir);
    QCOMPARE(cli(&out, &err), 1);
    QVERIFY2(out.contains(QStringLiteral("Sub exists already\n")), qPrintable(out));
    QVERIFY2(err.startsWith(QStringLiteral("kestrane-cli: error: Sub exists already")), qPrintable(err));
    QVERIFY(snapshot(dcpDir) == updated);
}

QTEST_GUILESS_MAIN(PackageUpdateTest)
#include "tst_packageUpdate.moc"
