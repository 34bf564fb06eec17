#include "core/files.h"
#include "support.h"

#include <QtTest>

#include <functional>

namespace {

// A piece of `size` bytes that tells where it stands.
QByteArray piece(int number, int size)
{
    QByteArray bytes = QByteArray::number(number).rightJustified(size, '.');
    bytes[0] = '\n';
    return bytes;
}

// An SRT file whose subtitle document is some 36 MiB long, longer than a
// file written piece by piece grows between syncs.
QByteArray longSrt()
{
    QByteArray srt;
    for (int cue = 1; cue <= 160000; ++cue) {
        const QTime start = QTime(0, 0).addMSecs(cue * 500);
        srt += QByteArray::number(cue) + "\n" + start.toString(QStringLiteral("HH:mm:ss,zzz")).toLatin1() + " --> " +
               start.addMSecs(400).toString(QStringLiteral("HH:mm:ss,zzz")).toLatin1() + "\nA line of text\n\n";
    }
    return srt;
}

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void writesPieceByPiece_data();
    void writesPieceByPiece();
    void failureLeavesTheOldFile();
    void failedSyncWhileWritingFails();
};

void FilesTest::writesPieceByPiece_data()
{
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("pieceSize");
    QTest::newRow("nothing") << 0 << 0;
    QTest::newRow("a few bytes") << 3 << 5;
    QTest::newRow("synced as it grows") << 45 << (1 << 20);
}

// Until the commit the old file stays; then the new one holds every piece.
void FilesTest::writesPieceByPiece()
{
    QFETCH(int, pieces);
    QFETCH(int, pieceSize);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    core::writeFile(path, "old");
    QByteArray expected;
    {
        core::AtomicFile file(path);
        for (int i = 0; i < pieces; ++i) {
            const QByteArray bytes = piece(i, pieceSize);
            file.write(bytes.constData(), bytes.size());
            expected += bytes;
        }
        QCOMPARE(core::readFile(path), QByteArray("old"));
        file.commit();
    }
    QCOMPARE(core::readFile(path), expected);
    QCOMPARE(support::entries(dir.path()), QStringList{QStringLiteral("document.xml")});
}

void FilesTest::failureLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.xml"));
    core::writeFile(path, "old");
    QCOMPARE(support::errorOf([&] {
                 core::AtomicFile file(path);
                 const QByteArray bytes = piece(1, 40 << 20);
                 file.write(bytes.constData(), bytes.size());
                 throw std::runtime_error("the document failed");
             }),
             QStringLiteral("the document failed"));
    QCOMPARE(core::readFile(path), QByteArray("old"));
    QCOMPARE(support::entries(dir.path()), QStringList{QStringLiteral("document.xml")});
    QCOMPARE(support::errorOf([&] { core::AtomicFile(dir.filePath(QStringLiteral("missing/document.xml"))); }).left(18),
             QStringLiteral("cannot write \"") + dir.path().left(4));
}

// A sync that fails in the background, while the document is still being
// written, fails the job: no subtitle folder is left, and the failure names
// the document.
void FilesTest::failedSyncWhileWritingFails()
{
    REQUIRE_STRACE();
    QTemporaryDir dir;
    core::writeFile(dir.filePath(QStringLiteral("long.srt")), longSrt());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const support::Run result =
        support::run({QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                      QStringLiteral("trace.log"), QStringLiteral("-e"), QStringLiteral("trace=fsync"), QStringLiteral("-e"),
                      QStringLiteral("inject=fsync:error=EIO"), support::cli(), QStringLiteral("-o"), QStringLiteral("out"),
                      QStringLiteral("long.srt")},
                     dir.path(), support::tracedEnvironment());
    const QString err = result.err;
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral(
                 "^kestrane-cli: error: cannot write \"out/[0-9a-f-]{36}/subtitle\\.xml\": syncing to disk failed: "))),
             qPrintable(err));
    QCOMPARE(support::entries(dir.filePath(QStringLiteral("out"))), QStringList());
    // The sync in the background was the only one: the job ended before the commit's.
    QCOMPARE(core::readFile(dir.filePath(QStringLiteral("trace.log"))).count("fsync("), 1);
}

QTEST_GUILESS_MAIN(FilesTest)
#include "tst_files.moc"
