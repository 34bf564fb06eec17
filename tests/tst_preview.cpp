// The preview's frames as kestrane-cli draws them: against expected images,
// and where the sizing and positioning rules put the ink.

#include "support.h"

#include "handler/preview.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

QString previewFont()
{
    return support::testData(QStringLiteral("preview/DejaVuSans-Latin.ttf"));
}

// An SRT input of `cues` ("start --> end\ntext" each) in `dir`.
QString srtInput(const QTemporaryDir& dir, const QStringList& cues)
{
    QString text;
    for (int i = 0; i < cues.size(); ++i)
        text += QStringLiteral("%1\n%2\n\n").arg(i + 1).arg(cues[i]);
    const QString path = dir.filePath(QStringLiteral("cues.srt"));
    support::writeBytes(path, text.toUtf8());
    return path;
}

// Draws the frame at `at` with the test font; the image, or a failure's output in `problem`.
QImage drawnFrame(const QTemporaryDir& dir, const QStringList& cues, const QString& at, const QStringList& options,
               QString* problem)
{
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    const support::Run run = support::runCli(QStringList{QStringLiteral("--preview"), png, QStringLiteral("--at"), at,
                                                         QStringLiteral("-f"), previewFont()} +
                                             options + QStringList{srtInput(dir, cues)});
    if (run.exitCode != 0)
        *problem = support::merged(run);
    return QImage(png);
}

// How many pixels differ by more than `tolerance` in some channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}

// The first and last rows that hold ink (any pixel other than the backdrop
// of the top left corner), {-1, -1} for an empty frame.
QPair<int, int> inkRows(const QImage& image)
{
    QPair<int, int> rows{-1, -1};
    const QRgb backdrop = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != backdrop) {
                if (rows.first < 0)
                    rows.first = y;
                rows.second = y;
                break;
            }
    return rows;
}

const QString cueTime = QStringLiteral("00:00:01,000 --> 00:00:03,000\n");

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void expectedImages_data();
    void expectedImages();
    void placement_data();
    void placement();
    void betweenCuesAndEveryCue();
    void effects_data();
    void effects();
    void packagePicture();
    void pictureSize_data();
    void pictureSize();
};

void PreviewTest::expectedImages_data()
{
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two italic lines with a border")
        << cueTime + QStringLiteral("<i>The lighthouse is far,</i>\n<i>and the night falls.</i>")
        << QStringLiteral("italic.png");
    QTest::newRow("at the top") << cueTime + QStringLiteral("{\\an8}Up on the cliff") << QStringLiteral("top.png");
    QTest::newRow("a colour and underline")
        << cueTime + QStringLiteral("<font color=\"#FFD700\">Gold</font> and <u>white</u>")
        << QStringLiteral("colour.png");
}

// Glyph edges may fall a shade apart where Qt rasterises differently: a few
// pixels may differ a little, none by much.
void PreviewTest::expectedImages()
{
    QFETCH(QString, cue);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString problem;
    const QImage image = drawnFrame(dir, {cue}, QStringLiteral("00:00:02,000"), {}, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QImage wanted(support::testData(QStringLiteral("preview/") + expected));
    QCOMPARE(image.size(), wanted.size());
    const int loose = differingPixels(image, wanted, 48);
    QVERIFY2(loose <= image.width() * image.height() / 2000,
             qPrintable(QStringLiteral("%1 pixels differ from %2").arg(loose).arg(expected)));
    QVERIFY2(differingPixels(image, wanted, 160) <= 20, qPrintable(expected));
}

// The ink of a capital H, bold with its border: its baseline (or, for SMPTE,
// its box) where VPosition puts it, and its height the cap height of the
// em that Size gives on a 1080-high frame (Size × 1080 / 792 pixels).
void PreviewTest::placement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    // DejaVu Sans's capitals stand 0.729 em high; bold adds an em/48 and the border 2 px on each side.
    const auto ink = [](double baseline, double size) {
        const double em = size * 1080 / 792;
        const double grown = em / 48 + 2;
        return qMakePair(qRound(baseline - 0.729 * em - grown), qRound(baseline + grown));
    };
    const auto row = [&](const char* name, const QString& text, const QStringList& options, double baseline,
                         double size) {
        const auto rows = ink(baseline, size);
        QTest::newRow(name) << text << options << rows.first << rows.second;
    };
    row("Interop, bottom: VPosition to the baseline", "H", {}, 1080 - 0.09 * 1080, 40);
    row("Interop, size 80", "H", {"-s", "80"}, 1080 - 0.09 * 1080, 80);
    row("Interop, top: from the top edge to the baseline", "{\\an8}H", {"-p", "20"}, 0.20 * 1080, 40);
    row("Interop, centre", "{\\an5}H", {}, 540, 40);
    // SMPTE (2010): VPosition to the bottom of the text's box, border included.
    const double em = 40 * 1080 / 792.0;
    row("SMPTE, bottom: VPosition to the box", "H", {"--standard", "smpte"}, 1080 - 0.09 * 1080 - em / 48 - 2, 40);
}

void PreviewTest::placement()
{
    QFETCH(QString, text);
    QFETCH(QStringList, options);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QTemporaryDir dir;
    QString problem;
    const QImage image = drawnFrame(dir, {cueTime + text}, QStringLiteral("00:00:01,000"), options, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(image.size(), QSize(1998, 1080));
    const QPair<int, int> rows = inkRows(image);
    QVERIFY2(qAbs(rows.first - top) <= 2 && qAbs(rows.second - bottom) <= 2,
             qPrintable(QStringLiteral("ink from row %1 to %2, expected %3 to %4")
                            .arg(rows.first)
                            .arg(rows.second)
                            .arg(top)
                            .arg(bottom)));
}

// A time between cues draws the empty frame and says so; --preview-all draws
// one frame per cue, named by its number, and writes nothing else.
void PreviewTest::betweenCuesAndEveryCue()
{
    QTemporaryDir dir;
    const QStringList cues{cueTime + QStringLiteral("One"),
                           QStringLiteral("00:00:05,000 --> 00:00:05,200\nTwo, too short")};
    const QString input = srtInput(dir, cues);
    const QString png = dir.filePath(QStringLiteral("empty.png"));
    const support::Run between = support::runCli(
        {QStringLiteral("--preview"), png, QStringLiteral("--at"), QStringLiteral("0:00:04"), QStringLiteral("-f"),
         previewFont(), input},
        dir.path());
    QCOMPARE(between.exitCode, 0);
    QVERIFY2(between.out.contains(QStringLiteral("Warning: no cue shows at 00:00:04,000")), qPrintable(between.out));
    QCOMPARE(inkRows(QImage(png)), qMakePair(-1, -1));

    const support::Run all = support::runCli(
        {QStringLiteral("--preview-all"), QStringLiteral("frames"), QStringLiteral("-f"), previewFont(), input},
        dir.path());
    QCOMPARE(all.exitCode, 0);
    QVERIFY2(all.out.contains(QStringLiteral("Warning: cue 2 (00:00:05,000): shorter than 15 frames")),
             qPrintable(all.out));
    QCOMPARE(support::entries(dir.filePath(QStringLiteral("frames"))),
             (QStringList{QStringLiteral("0001.png"), QStringLiteral("0002.png")}));
    QCOMPARE(support::entries(dir.path()),
             (QStringList{QStringLiteral("cues.srt"), QStringLiteral("empty.png"), QStringLiteral("frames")}));
    QVERIFY(inkRows(QImage(dir.filePath(QStringLiteral("frames/0002.png")))).first > 0);
}

// What each effect adds below the text's own ink: a border 2 pixels outside
// the glyphs, a shadow 4 pixels down, nothing without one.
void PreviewTest::effects_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("below");
    QTest::newRow("border") << int(preview::Effect::border) << 2;
    QTest::newRow("shadow") << int(preview::Effect::shadow) << 4;
    QTest::newRow("none") << int(preview::Effect::none) << 0;
}

void PreviewTest::effects()
{
    QFETCH(int, effect);
    QFETCH(int, below);
    preview::Look look;
    look.font = preview::loadFont(support::readBytes(previewFont()), previewFont());
    look.effect = preview::Effect(effect);
    look.effectColor = Qt::red;
    core::Cue cue;
    cue.lines = {core::plainLine(QStringLiteral("H"))};
    const QImage image = preview::draw(&cue, look, preview::flat2k);
    int lastWhite = -1, lastInk = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            lastWhite = qGray(pixel) > 250 ? y : lastWhite;
            lastInk = pixel != preview::backdrop ? y : lastInk;
        }
    QVERIFY(lastWhite > 0);
    QVERIFY2(qAbs(lastInk - lastWhite - below) <= 1,
             qPrintable(QStringLiteral("white to row %1, ink to row %2").arg(lastWhite).arg(lastInk)));
}

// With a package, the frame takes its picture's size, and the package is
// only read.
void PreviewTest::packagePicture()
{
    support::PackageScene scene(support::testData(QStringLiteral("dcp/usual")));
    const QString playlist =
        scene.package + QStringLiteral("/") + support::onlyFileMatching(scene.package, QStringLiteral("CPL_*.xml"));
    QByteArray bytes = support::readBytes(playlist);
    QVERIFY(bytes.contains("<ScreenAspectRatio>1.85<"));
    QVERIFY(support::writeBytes(playlist, bytes.replace("<ScreenAspectRatio>1.85<", "<ScreenAspectRatio>2.39<")));
    const support::Snapshot before = support::snapshot(scene.package);
    const QString png = scene.path(QStringLiteral("scope.png"));
    const support::Run run = support::runCli({QStringLiteral("--preview"), png, QStringLiteral("--at"),
                                              QStringLiteral("0:00:02"), QStringLiteral("-f"), previewFont(),
                                              QStringLiteral("-d"), scene.package,
                                              scene.input(QStringLiteral("cues.srt"), (cueTime + "Wide").toUtf8())});
    QVERIFY2(run.exitCode == 0, qPrintable(support::merged(run)));
    QCOMPARE(QImage(png).size(), QSize(2048, 857));
    QCOMPARE(support::differences(before, support::snapshot(scene.package)), QString());
}

void PreviewTest::pictureSize_data()
{
    QTest::addColumn<QString>("aspect");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Interop flat") << "1.85" << QSize(1998, 1080);
    QTest::newRow("Interop scope") << "2.39" << QSize(2048, 857);
    QTest::newRow("SMPTE flat") << "1998 1080" << QSize(1998, 1080);
    QTest::newRow("SMPTE scope") << "2048 858" << QSize(2048, 858);
    QTest::newRow("none") << "" << QSize(1998, 1080);
    QTest::newRow("not a ratio") << "wide" << QSize(1998, 1080);
}

void PreviewTest::pictureSize()
{
    QFETCH(QString, aspect);
    QFETCH(QSize, size);
    QCOMPARE(handler::pictureSize(aspect), size);
}

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
