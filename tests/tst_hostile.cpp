// Hostile input: documents, package files and job values made to break the
// program, run through the real kestrane-cli (or dispatch, where a command
// line cannot carry the value). Each must end in a clear error that writes
// nothing, or in a correct result; never in a crash, a hang, or a file read
// or fetched that the input only names. Also replays the inputs the fuzzers
// found (tests/data/hostile).

#include "core/files.h"
#include "handler/handler.h"
#include "hostileInput.h"
#include "support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using support::Snapshot;

// Hostile cases run through table-driven Qt Test slots: each *_data slot adds named rows, and its
// namesake writes the row's bytes into a fresh Scene and calls Scene::judge. judge runs
// kestrane-cli and checks for a hang, a crash, the secret file's text showing up, contact with the
// loopback Listener, the expected error and an unchanged folder. Rows carry the marks @secret@,
// @url@ and @long-line@. Scene::resolved and writeInput swap these for a real path, the server's
// address and a 100 MB line just before the file is written. jobValues fills a handler::Job
// through dispatchFailure, and fuzzFindings hands stored fuzzer inputs to the hostileInput reader
// that the file-name prefix selects. testData drops the helper's final character, and callers
// append paths beginning with '/'.
const QString testData = support::testData(QString()).chopped(1);
// The secret file holds this string and a newline. judge looks for exactly this string in both
// output streams and in every other file under the scene, so it must not occur in any input or
// expected message, or a clean run would be reported as a leak.
const QByteArray secret = QByteArrayLiteral("kestrane-hostile-secret-7f3a");

// A text of 100 MB with no line break, written where an input holds this mark.
const QByteArray longLineMark = QByteArrayLiteral("@long-line@");
// writeInput compares this against a qint64 counter and reaches it in one hundred blocks of
// 1,000,000 bytes each.
constexpr qint64 longLineBytes = 100 * 1000 * 1000;

QByteArray srtCue(const QByteArray& timing, const QByteArray& text)
{
    return "1\n" + timing + "\n" + text + "\n";
}

// The cue runs from second 1 to second 2, so the only hostile part is the text.
QByteArray srtText(const QByteArray& text)
{
    return srtCue("00:00:01,000 --> 00:00:02,000", text);
}

// A Final Cut Pro export with one title; `before` goes before the root.
QByteArray fcpExport(const QByteArray& text, const QByteArray& start = "0", const QByteArray& timebase = "25",
               const QByteArray& before = QByteArray())
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + before +
                            "<xmeml version=\"5\"><sequence><media><video><track><generatoritem id=\"T\">";
    // Start and end are frame counts in the timebase. With the defaults, start is 0 and end is 50
    // at 25, so the title lasts two seconds. Rows override only start and timebase; end stays 50
    // unless a row edits it.
    const QByteArray times =
        "<name>T</name><rate><timebase>" + timebase + "</timebase></rate><start>" + start + "</start><end>50</end>";
    // The title is placed raw in the value of the parameter with id str, so entity references,
    // nested elements and stray bytes in `text` reach the parser unescaped.
    const QByteArray title =
        "<effect><parameter><parameterid>str</parameterid><value>" + text + "</value></parameter></effect>";
    return head + times + title + "</generatoritem></track></video></media></sequence></xmeml>\n";
}

// A TTML document with one paragraph; `before` goes before the root.
QByteArray ttmlDocument(const QByteArray& text, const QByteArray& begin = "1s", const QByteArray& before = QByteArray(),
                        const QByteArray& rootAttributes = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + before +
           "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"" + rootAttributes +
           "><body><p begin=\"" + begin + "\" dur=\"2s\">" + text + "</p></body></tt>\n";
}

// Entities that expand to 10^9 copies of a word from a few hundred bytes.
QByteArray billionLaughs(const QByteArray& root)
{
    // l0 is a three-letter word, and each later entity holds ten references to the one before it.
    // l1 expands to 30 characters, l2 to 300, and l9 to 3,000,000,000, while each declaration is
    // only about fifty bytes. The DOCTYPE takes `root` so it matches each format's document
    // element.
    QByteArray dtd = "<!DOCTYPE " + root + " [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        dtd += QStringLiteral("<!ENTITY l%1 \"").arg(i).toUtf8() +
               QStringLiteral("&l%1;").arg(i - 1).toUtf8().repeated(10) + "\">";
    return dtd + "]>\n";
}

QByteArray quadraticBlowup()
{
    // One flat entity of 100,000 'a' characters. The row that uses it references it 10,000 times,
    // so a document of about 130 KB would expand to 1,000,000,000 characters without any nesting.
    return "<!DOCTYPE xmeml [<!ENTITY a \"" + QByteArray(100000, 'a') + "\">]>\n";
}

QByteArray nested(const QByteArray& name, int depth, const QByteArray& inside = QByteArray())
{
    // nested("b", 2, "x") gives <b><b>x</b></b>. Rows use a depth of 100,000 to probe recursion,
    // and a depth of 500 for a package document that must still pass.
    return ("<" + name + ">").repeated(depth) + inside + ("</" + name + ">").repeated(depth);
}

// Bytes that look like nothing in particular, the same on every run.
QByteArray junk(int size)
{
    QByteArray bytes(size, '\0');
    // A xorshift step with shifts 13, 17 and 5 from a fixed starting state. Each byte takes the
    // low eight bits of the new state, so the junk is identical on every run and a failing row
    // reproduces exactly.
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

QByteArray utf16(const QString& text)
{
    // Writes a little-endian byte-order mark, then each UTF-16 code unit low byte first, so 'a'
    // becomes 61 00. It walks QChar units without checking them, so a lone surrogate half placed
    // in the QString is written as it stands. That is how the UTF-16 rows get their malformed
    // bytes.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text)
        bytes += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    return bytes;
}

QString oneChar(ushort code)
{
    // A one-unit string for any 16-bit code. Rows use it for 0, lone halves, U+FFFE-style
    // noncharacters and U+FFFF, none of which can be typed into a literal directly.
    return QString(QChar(code));
}

// The path of the one file in `folder` that matches `pattern`, or "".
QString fileMatching(const QString& folder, const QString& pattern)
{
    // An empty answer from the helper passes through as an empty path, and callers check isEmpty
    // before use. Otherwise the bare name is joined to `folder`.
    const QString name = support::onlyFileMatching(folder, pattern);
    return name.isEmpty() ? QString() : QDir(folder).filePath(name);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // QVERIFY and QCOMPARE return from this helper only. A failed write marks the test failed but
    // the caller keeps running, which is why callers consult QTest::currentTestFailed before
    // checking results.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Writes `content` with the long-line mark, if any, replaced by a 100 MB line.
void writeInput(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only the first mark is expanded. Content without a mark is written unchanged in one call.
    const int mark = content.indexOf(longLineMark);
    if (mark < 0) {
        QCOMPARE(file.write(content), qint64(content.size()));
        return;
    }
    // Writes the bytes before the mark, then one hundred 1,000,000-byte blocks of 'x' (the loop
    // stops once written reaches 100,000,000), then the rest. The file gets its 100 MB line while
    // only one 1 MB block is ever held in memory.
    QVERIFY(file.write(content.left(mark)) == mark);
    const QByteArray block(1000 * 1000, 'x');
    for (qint64 written = 0; written < longLineBytes; written += block.size())
        QCOMPARE(file.write(block), qint64(block.size()));
    // mid skips the eleven bytes of the mark itself, so none of it reaches the file.
    const QByteArray rest = content.mid(mark + longLineMark.size());
    QCOMPARE(file.write(rest), qint64(rest.size()));
}

// Whether `needle` appears in any file below `folder` other than `except`.
bool appearsBelow(const QString& folder, const QByteArray& needle, const QString& except)
{
    // Hidden adds dot files and Subdirectories reaches every output folder the run created, so a
    // copy of the secret anywhere below is found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are compared in canonical form, so the secret file is skipped however the two
        // paths spell it. Entries that are not regular files once links are resolved are skipped,
        // and a file that cannot be opened counts as not containing the needle.
        if (!QFileInfo(path).isFile() || QFileInfo(path).canonicalFilePath() == QFileInfo(except).canonicalFilePath())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

// A socket listening on the loopback address, which inputs name as a server
// to fetch from; it must never be reached.
class Listener {
public:
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back so port()
    // can report it. Any failing step ends the whole test run through qFatal, since the leak
    // checks would mean nothing without the listener.
    Listener()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // SOCK_NONBLOCK makes accept in reached() return at once when no connection is waiting,
        // instead of blocking the test.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        // The backlog of 8 lets the kernel complete and queue connections made during a run even
        // though nothing accepts them then, so reached() can still find them afterwards.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("cannot listen on the loopback address");
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // Copying is deleted because the destructor closes fd_; two copies would close the same
    // descriptor twice.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }

    // Takes at most one queued connection and closes it, so true means something connected.
    // Because the socket is non-blocking, any failed accept, including when nothing is queued,
    // gives false rather than a wait.
    bool reached() const
    {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0)
            return false;
        ::close(connection);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A temporary folder with a secret file and a local server that inputs may
// name: neither may ever be read or reached.
class Scene {
public:
    // root_ is declared before secretPath_ and server_, so the temporary folder already exists
    // when this body runs. The body writes the secret file and creates the out folder that rows
    // pass to -o.
    Scene()
    {
        secretPath_ = root_.filePath(QStringLiteral("secret.txt"));
        writeBytes(secretPath_, secret + '\n');
        QDir(root_.path()).mkdir(QStringLiteral("out"));
    }

    // Joins a name under the scene's root without checking whether anything exists there.
    QString path(const QString& name) const { return root_.filePath(name); }
    QString output() const { return path(QStringLiteral("out")); }

    // `text` with the marks @secret@ and @url@ replaced by the secret file's path and the server's address.
    QByteArray resolved(QByteArray text) const
    {
        return text.replace("@secret@", secretPath_.toUtf8())
            .replace("@url@", QStringLiteral("http://127.0.0.1:%1/x.dtd").arg(server_.port()).toUtf8());
    }

    // Runs kestrane-cli and checks its answer: `expected` empty for success,
    // else a part of the one error line. On error nothing may have been written.
    void judge(const QStringList& arguments, const QString& expected)
    {
        // The snapshot is taken before the run so that, for a refusal, any file created, changed
        // or removed under root_ shows up in differences at the end.
        const Snapshot before = support::snapshot(root_.path());
        const support::Run run = support::runCli(arguments, root_.path());
        // Hang and crash are checked first. Since a failed QVERIFY2 returns from judge, no later
        // check runs against a run that never finished.
        QVERIFY2(!run.hung, "kestrane-cli hangs");
        QVERIFY2(!run.crashed, qPrintable("kestrane-cli crashed: " + run.err.right(2000)));

        // The secret may appear in neither stream. This and the next two checks apply to rows that
        // expect success as much as to refusals.
        QVERIFY2(!run.out.contains(QString::fromUtf8(secret)) && !run.err.contains(QString::fromUtf8(secret)),
                 "the secret file was read");
        QVERIFY2(!appearsBelow(root_.path(), secret, secretPath_), "the secret file was read");
        // Each call takes at most one queued connection. Any connection made during the run
        // therefore fails the row here, whatever the exit code.
        QVERIFY2(!server_.reached(), "the local server was reached");

        // Success means exit code 0 and an empty error stream. Files are not compared here,
        // because a successful run writes its output.
        if (expected.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            return;
        }
        // The row is accepted only when the helper answers with an empty string; any text it
        // returns is what QCOMPARE shows as the problem.
        QCOMPARE(support::jobFailureProblem(run, expected), QString());
        // Caps the error at 2,000 characters, so a refusal cannot echo a 100 MB line or a huge
        // value back to the terminal.
        QVERIFY2(run.err.size() < 2000, "the error line is too long");
        // A refusal must leave every file under root_ as the snapshot found it, with no partial
        // output folder either.
        QCOMPARE(support::differences(before, support::snapshot(root_.path())), QString());
    }

    // The subtitle documents the job wrote into the output folder.
    QStringList subtitleDocuments() const
    {
        // Yields out/<folder>/subtitle.xml for each subfolder the job created, without checking
        // that the file exists. A missing document only shows when the caller reads it.
        QStringList found;
        for (const QString& folder : QDir(output()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found << QDir(output()).filePath(folder + QStringLiteral("/subtitle.xml"));
        return found;
    }

private:
    QTemporaryDir root_;
    QString secretPath_;
    // Declared last, so it is constructed after root_ and secretPath_. Members are destroyed in
    // reverse order, so its socket closes before the folder is removed.
    Listener server_;
};

// Runs a job in-process; returns the failure's message, or "" on success.
QString dispatchFailure(const QStringList& values)
{
    // values must hold twelve entries in the order named in jobValues_data, since nothing guards
    // the indexing. Any first value other than "xml" selects SRT input, and any second value other
    // than "cc" selects subtitles.
    try {
        handler::Job job;
        job.type = values[0] == QLatin1String("xml") ? handler::InputType::finalCutPro : handler::InputType::srt;
        job.s_or_cc = values[1] == QLatin1String("cc") ? handler::TrackKind::closedCaptions : handler::TrackKind::subtitles;
        job.file = values[2];
        job.output = values[3];
        job.title = values[4];
        job.language = values[5];
        job.font = values[6];
        job.color = values[7];
        job.size = values[8];
        job.position = values[9];
        job.separation = values[10];
        job.dcpDir = values[11];
        // handler::main reports through this console. Only std::runtime_error becomes a message;
        // any other exception escapes to Qt Test and fails the row.
        core::Console console;
        handler::main(job, console);
        return QString();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
}

}  // namespace

// Qt Test runs each slot once per row of the table that its _data namesake fills, in the order the
// rows were added. filesTooLargeToRead and its two runs take no table.
class HostileTest : public QObject {
    Q_OBJECT
private slots:
    void inputDocuments_data();
    void inputDocuments();
    void packageDocuments_data();
    void packageDocuments();
    void packageFiles_data();
    void packageFiles();
    void jobValues_data();
    void jobValues();
    void filesTooLargeToRead();
    void fuzzFindings_data();
    void fuzzFindings();
};

void HostileTest::inputDocuments_data()
{
    // Each row gives the name the bytes are written under and passed to kestrane-cli, the bytes
    // with their marks still unresolved, and the expected text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");  // a part of the error, or "" for a correct result

    const QByteArray entityTitle = fcpExport("&e;", "0", "25", "<!DOCTYPE xmeml [<!ENTITY e SYSTEM \"@secret@\">]>\n");
    QTest::newRow("fcp external entity") << "in.xml" << entityTitle << "in.xml, line 2: the document declares entities";
    QTest::newRow("fcp external entity by URL")
        << "in.xml" << fcpExport("&e;", "0", "25", "<!DOCTYPE xmeml [<!ENTITY e SYSTEM \"@url@\">]>\n")
        << "in.xml, line 2: the document declares entities";
    QTest::newRow("fcp external DTD naming the entity's file")
        << "in.xml" << fcpExport("&e;", "0", "25", "<!DOCTYPE xmeml SYSTEM \"@secret@\">\n")
        << "in.xml, line 3: the entity \"e\" is not defined";
    // No entity is used here, so the external DTD by URL must simply be ignored: the run succeeds,
    // and judge confirms the Listener was never contacted.
    QTest::newRow("fcp external DTD by URL")
        << "in.xml" << fcpExport("Hello", "0", "25", "<!DOCTYPE xmeml PUBLIC \"-//K//x\" \"@url@\">\n") << "";
    QTest::newRow("fcp parameter entity")
        << "in.xml" << fcpExport("Hello", "0", "25", "<!DOCTYPE xmeml [<!ENTITY % p SYSTEM \"@secret@\"> %p;]>\n")
        << "in.xml, line 2: the document declares entities";
    // The entity is used only in the generator item's id attribute. The declaration alone is
    // enough for the refusal, wherever the reference sits.
    QTest::newRow("fcp entity in an attribute")
        << "in.xml"
        << fcpExport("Hello", "0", "25", "<!DOCTYPE xmeml [<!ENTITY e SYSTEM \"@secret@\">]>\n")
               .replace("id=\"T\"", "id=\"&e;\"")
        << "in.xml, line 2: the document declares entities";
    QTest::newRow("fcp billion laughs") << "in.xml" << fcpExport("&l9;", "0", "25", billionLaughs("xmeml"))
                                        << "in.xml, line 2: the document declares entities";
    QTest::newRow("fcp quadratic blowup")
        << "in.xml" << fcpExport(QByteArray("&a;").repeated(10000), "0", "25", quadraticBlowup())
        << "in.xml, line 2: the document declares entities";
    // A single line of 100,000 nested sequence elements inside the root. The expected message
    // names the 520-level bound.
    QTest::newRow("fcp deep nesting") << "in.xml"
                                      << "<xmeml>" + nested("sequence", 100000) + "</xmeml>"
                                      << "in.xml, line 1: elements nest more than 520 deep";
    // Inside a title, the first nested element is refused simply for being there, so the depth
    // itself is never reached.
    QTest::newRow("fcp deep nesting in a title")
        << "in.xml" << fcpExport(nested("b", 100000)) << "in.xml, line 2: <value> holds the element <b>";
    QTest::newRow("fcp 100 MB title on one line") << "in.xml" << fcpExport(longLineMark) << "";
    // The root is opened and then 100 MB of 'x' run to the end of the file with no closing tag.
    // The expected error carries a line and column.
    QTest::newRow("fcp 100 MB line of junk") << "in.xml"
                                             << "<xmeml>" + longLineMark << "in.xml, line 1, column ";
    // 65,536 junk bytes, in which the parser must find no element at all.
    QTest::newRow("fcp binary junk") << "in.xml" << junk(65536) << "in.xml: the file holds no XML element";
    QTest::newRow("fcp NUL byte") << "in.xml" << fcpExport(QByteArray("a\0b", 3)) << "in.xml, line 2, column ";
    QTest::newRow("fcp invalid UTF-8")
        << "in.xml" << fcpExport("caf\xE9 \xFF") << "in.xml, line 2, column 211: Input is not proper UTF-8";
    QTest::newRow("fcp character reference to a control character")
        << "in.xml" << fcpExport("a&#1;b") << "in.xml, line 2, column ";
    QTest::newRow("fcp character reference to a UTF-16 half")
        << "in.xml" << fcpExport("a&#xD800;b") << "in.xml, line 2, column ";
    QTest::newRow("fcp noncharacter") << "in.xml" << fcpExport("a\xEF\xBF\xBF") << "in.xml, line 2";
    QTest::newRow("fcp character reference to U+FFFF") << "in.xml" << fcpExport("a&#xFFFF;b") << "in.xml, line 2, column ";
    // The declaration is switched to UTF-16 before the @ placeholder is swapped for a lone half
    // and utf16() writes the bytes. A lone high half and a lone low half give different expected
    // messages.
    const QString fcp16 = QString::fromUtf8(fcpExport("a@b")).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QTest::newRow("fcp UTF-16 with a lone high half")
        << "in.xml" << utf16(QString(fcp16).replace('@', QChar(0xD800)))
        << "in.xml, after line 2: the document holds bytes that are not a character in its encoding";
    QTest::newRow("fcp UTF-16 with a lone low half")
        << "in.xml" << utf16(QString(fcp16).replace('@', QChar(0xDC00)))
        << "in.xml, line 2, column 209: Char 0xDC00 out of allowed range";
    QTest::newRow("fcp frame too large for any integer")
        << "in.xml" << fcpExport("Hi", "99999999999999999999999999")
        << "in.xml, line 2: the start \"99999999999999999999999999\" is not a whole number";
    // 9223372036854775807 is the largest signed 64-bit value. It is refused like the 26-digit
    // start above and like the smallest value in the next row.
    QTest::newRow("fcp frame beyond any timeline")
        << "in.xml" << fcpExport("Hi", "9223372036854775807")
        << "in.xml, line 2: the start \"9223372036854775807\" is not a whole number";
    QTest::newRow("fcp negative frame too large")
        << "in.xml" << fcpExport("Hi", "-9223372036854775808") << "is not a whole number of frames";
    QTest::newRow("fcp timebase too large")
        << "in.xml" << fcpExport("Hi", "0", "99999999999999999999")
        << "in.xml, line 2: the timebase \"99999999999999999999\" is not a positive whole number";
    // 2147483647, the largest signed 32-bit value, must be accepted as a timebase.
    QTest::newRow("fcp largest timebase") << "in.xml" << fcpExport("Hi", "0", "2147483647") << "";
    // Start and end are both 1,000,000,000,000 frames. At 25 fps that is 40,000,000,000 seconds,
    // or 11,111,111 hours and 400 seconds, hence 11111111:06:40:00, far past the 100-hour bound
    // the message quotes.
    QTest::newRow("fcp largest frame")
        << "in.xml" << fcpExport("Hi", "1000000000000").replace("<end>50</end>", "<end>1000000000000</end>")
        << "in.xml, line 2: generator item 1 on video track 1 (\"T\") ends at frame 1000000000000 (11111111:06:40:00 at "
           "25 fps); no subtitle document holds a time of 100 hours or more";

    QTest::newRow("ttml external entity")
        << "in.ttml" << ttmlDocument("&e;", "1s", "<!DOCTYPE tt [<!ENTITY e SYSTEM \"@secret@\">]>\n")
        << "in.ttml, line 2: the document declares entities";
    QTest::newRow("ttml external DTD naming the entity's file")
        << "in.ttml" << ttmlDocument("&e;", "1s", "<!DOCTYPE tt SYSTEM \"@secret@\">\n")
        << "in.ttml, line 3: the entity \"e\" is not defined";
    QTest::newRow("ttml external DTD by URL")
        << "in.ttml" << ttmlDocument("Hello", "1s", "<!DOCTYPE tt PUBLIC \"-//K//x\" \"@url@\">\n") << "";
    QTest::newRow("ttml parameter entity")
        << "in.ttml" << ttmlDocument("Hello", "1s", "<!DOCTYPE tt [<!ENTITY % p SYSTEM \"@secret@\"> %p;]>\n")
        << "in.ttml, line 2: the document declares entities";
    QTest::newRow("ttml billion laughs") << "in.ttml" << ttmlDocument("&l9;", "1s", billionLaughs("tt"))
                                         << "in.ttml, line 2: the document declares entities";
    // TTML's bound is 100 levels, both inside a paragraph and for divisions nested in the body.
    QTest::newRow("ttml deep nesting in a paragraph")
        << "in.ttml" << ttmlDocument(nested("span", 100000)) << "in.ttml, line 2: elements nest more than 100 deep";
    QTest::newRow("ttml deep nesting of divisions")
        << "in.ttml" << ttmlDocument("a").replace("<body>", "<body>" + nested("div", 100000))
        << "in.ttml, line 2: elements nest more than 100 deep";
    QTest::newRow("ttml 100 MB text on one line") << "in.ttml" << ttmlDocument(longLineMark) << "";
    QTest::newRow("ttml binary junk") << "in.ttml" << junk(65536) << "in.ttml: the file holds no XML element";
    QTest::newRow("ttml NUL byte") << "in.ttml" << ttmlDocument(QByteArray("a\0b", 3)) << "in.ttml, line 2, column ";
    QTest::newRow("ttml invalid UTF-8") << "in.ttml" << ttmlDocument("caf\xE9 \xFF") << "in.ttml, line 2, column ";
    QTest::newRow("ttml character reference to a control character")
        << "in.ttml" << ttmlDocument("a&#1;b") << "in.ttml, line 2, column ";
    QTest::newRow("ttml escape character written")
        << "in.ttml" << ttmlDocument("a\x1B[2Jb") << "in.ttml, line 2, column ";
    QTest::newRow("ttml character reference to a UTF-16 half")
        << "in.ttml" << ttmlDocument("a&#xD800;b") << "in.ttml, line 2, column ";
    QTest::newRow("ttml noncharacter")
        << "in.ttml" << ttmlDocument("a\xEF\xBF\xBF") << "in.ttml, line 2, column ";
    const QString ttml16 = QString::fromUtf8(ttmlDocument("a@b")).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QTest::newRow("ttml UTF-16 with a lone high half")
        << "in.ttml" << utf16(QString(ttml16).replace('@', QChar(0xD800)))
        << "in.ttml, after line 2: the document holds bytes that are not a character in its encoding";
    QTest::newRow("ttml UTF-16 with a lone low half")
        << "in.ttml" << utf16(QString(ttml16).replace('@', QChar(0xDC00))) << "in.ttml, line 2";
    QTest::newRow("ttml time too large for any integer")
        << "in.ttml" << ttmlDocument("a", "99999999999999999999999999h")
        << "in.ttml, line 2: cannot read the time \"99999999999999999999999999h\" of begin";
    QTest::newRow("ttml frames too large for any integer")
        << "in.ttml" << ttmlDocument("a", "00:00:00:999999999999999999999")
        << "in.ttml, line 2: cannot read the time \"00:00:00:999999999999999999999\" of begin";
    // 999,999,999,999,999,999 frames at one frame a second are as many seconds, about 2.8 × 10^14
    // hours, well past the 1,000,000-hour bound in the message.
    QTest::newRow("ttml largest frame count at the smallest rate")
        << "in.ttml" << ttmlDocument("a", "999999999999999999f", {}, " ttp:frameRate=\"1\"")
        << "in.ttml, line 2: cannot read the time \"999999999999999999f\" of begin: it is 1,000,000 hours or later";
    QTest::newRow("ttml frame rate too large")
        << "in.ttml" << ttmlDocument("a", "1s", {}, " ttp:frameRate=\"99999999999999999999\"")
        << "in.ttml, line 2: cannot read the ttp:frameRate \"99999999999999999999\"";
    // At 1,000,000,000 ticks a second, the begin is 999,999,999.999999999 s. Adding the 2s dur
    // gives 1,000,000,001.999999999 s, which is 277,777 hours plus 2,801.999999999 s and is shown
    // as 277777:46:42.000.
    QTest::newRow("ttml ticks at the largest rate")
        << "in.ttml" << ttmlDocument("a", "999999999999999999t", {}, " ttp:tickRate=\"1000000000\"")
        << "in.ttml, line 2: the cue ends at 277777:46:42.000; ";
    const QByteArray interop = "<DCSubtitle Version=\"1.0\"><Font><Subtitle SpotNumber=\"1\" TimeIn=\"@in@\" "
                               "TimeOut=\"00:00:02:000\"><Text VPosition=\"10\">@text@</Text></Subtitle></Font></DCSubtitle>";
    // Each call fills a fresh copy of the template, so the rows never alter it.
    const auto interopCue = [&interop](const QByteArray& in, const QByteArray& text, const QByteArray& before = {}) {
        return before + QByteArray(interop).replace("@in@", in).replace("@text@", text);
    };
    QTest::newRow("interop billion laughs") << "in.xml" << interopCue("00:00:01:000", "&l9;", billionLaughs("DCSubtitle"))
                                           << "the document declares entities";
    QTest::newRow("interop external entity")
        << "in.xml" << interopCue("00:00:01:000", "&e;", "<!DOCTYPE DCSubtitle [<!ENTITY e SYSTEM \"@secret@\">]>\n")
        << "the document declares entities";
    QTest::newRow("interop deep nesting") << "in.xml" << "<DCSubtitle>" + nested("Font", 100000) + "</DCSubtitle>"
                                          << "in.xml, line 1: elements nest more than 100 deep";
    QTest::newRow("interop deep nesting in a text")
        << "in.xml" << interopCue("00:00:01:000", nested("Font", 100000))
        << "in.xml, line 1: elements nest more than 100 deep";
    QTest::newRow("interop external DTD naming the entity's file")
        << "in.xml" << interopCue("00:00:01:000", "&e;", "<!DOCTYPE DCSubtitle SYSTEM \"@secret@\">\n")
        << "in.xml, line 2: the entity \"e\" is not defined";
    QTest::newRow("interop NUL byte") << "in.xml" << interopCue("00:00:01:000", QByteArray("a\0b", 3))
                                      << "in.xml, line 1, column ";
    QTest::newRow("interop character reference to a control character")
        << "in.xml" << interopCue("00:00:01:000", "a&#1;b") << "in.xml, line 1, column ";
    QTest::newRow("interop invalid UTF-8") << "in.xml" << interopCue("00:00:01:000", "caf\xE9 \xFF") << "in.xml, line 1";
    QTest::newRow("interop hours too large for any integer")
        << "in.xml" << interopCue("99999999999999999999:00:01:000", "a")
        << "in.xml, subtitle 1 (SpotNumber 1): TimeIn \"99999999999999999999:00:01:000\" is not a time";
    QTest::newRow("interop 100 MB text on one line") << "in.xml" << interopCue("00:00:01:000", longLineMark) << "";
    QTest::newRow("smpte hours too large for any integer")
        << "in.xml"
        << QByteArray("<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\"><SubtitleList><Subtitle "
                      "SpotNumber=\"1\" TimeIn=\"99999999999999999999:00:00:00\" TimeOut=\"00:00:02:00\"><Text>a</Text>"
                      "</Subtitle></SubtitleList></SubtitleReel>")
        << "in.xml, subtitle 1 (SpotNumber 1): TimeIn \"99999999999999999999:00:00:00\" is not a time";
    QTest::newRow("smpte edit rate too large")
        << "in.xml"
        << QByteArray("<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\"><EditRate>99999999999999999999 "
                      "1</EditRate></SubtitleReel>")
        << "in.xml: the EditRate \"99999999999999999999 1\" is not two whole numbers";
    QTest::newRow("smpte time code rate too large")
        << "in.xml"
        << QByteArray("<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\"><TimeCodeRate>99999999999"
                      "</TimeCodeRate></SubtitleReel>")
        << "in.xml: the TimeCodeRate \"99999999999\" is not a whole number of frames a second";
    QTest::newRow("track file of binary junk") << "in.mxf" << junk(65536) << "in.mxf, byte 0: not an MXF packet";
    // The hex prefix is 25 bytes long and is followed by 100 junk bytes. The expected error is
    // located at byte 25.
    QTest::newRow("track file whose length runs past its end")
        << "in.mxf" << QByteArray::fromHex("060e2b34010201010d01030117010b0188ffffffffffffffff") + junk(100)
        << "in.mxf, byte 25: a packet of";

    QTest::newRow("srt binary junk") << "in.srt" << junk(65536) << "in.srt, line 2: cannot read the timing line";
    QTest::newRow("srt NUL byte in a text")
        << "in.srt" << srtText(QByteArray("a\0b", 3)) << "in.srt, line 3: the text holds the control character U+0000";
    QTest::newRow("srt NUL byte in a timing")
        << "in.srt" << srtCue(QByteArray("00:00:01,000 --> 00:00:0\0,000", 29), "a")
        << "cannot read the timing line \"00:00:01,000 --> 00:00:0\\u0000,000\" (expected";
    QTest::newRow("srt escape sequence in a text")
        << "in.srt" << srtText("a\x1B[2Jb") << "in.srt, line 3: the text holds the control character U+001B";
    // Unlike the XML readers, the SRT reader is expected to accept invalid UTF-8 and produce a
    // document.
    QTest::newRow("srt invalid UTF-8") << "in.srt" << srtText("caf\xE9 \xFF") << "";
    const QString srt16 = QString::fromUtf8(srtText("a@b"));
    QTest::newRow("srt UTF-16 with a lone high half") << "in.srt" << utf16(QString(srt16).replace('@', QChar(0xD800)))
                                                      << "in.srt, line 3: the text holds the lone UTF-16 half U+D800";
    QTest::newRow("srt UTF-16 with a lone low half") << "in.srt" << utf16(QString(srt16).replace('@', QChar(0xDC00)))
                                                     << "in.srt, line 3: the text holds the lone UTF-16 half U+DC00";
    // One byte more than whole code units gives an odd length, and the row still expects success.
    QTest::newRow("srt UTF-16 of odd length") << "in.srt" << utf16(QString::fromUtf8(srtText("a"))) + 'x' << "";
    QTest::newRow("srt noncharacter") << "in.srt" << srtText("a\xEF\xBF\xBF")
                                      << "in.srt, line 3: the text holds the noncharacter U+FFFF";
    QTest::newRow("srt hours too large for any integer")
        << "in.srt" << srtCue("99999999999999999999999:00:01,000 --> 00:00:02,000", "a")
        << "in.srt, line 2: cannot read the timing line";
    QTest::newRow("srt milliseconds too large for any integer")
        << "in.srt" << srtCue("00:00:01,99999999999999999999 --> 00:00:02,000", "a")
        << "in.srt, line 2: cannot read the timing line";
    // mid(1) drops the counter '1', so the 23-digit number takes its place. The row expects
    // success.
    QTest::newRow("srt counter too large for any integer") << "in.srt"
                                                           << "99999999999999999999999" + srtText("a").mid(1) << "";
    QTest::newRow("srt 100 MB text on one line") << "in.srt" << srtText(longLineMark) << "";
    QTest::newRow("srt 100 MB timing line")
        << "in.srt" << srtCue(longLineMark, "a") << "in.srt, line 2: cannot read the timing line";
    QTest::newRow("srt 100 MB without a line break")
        << "in.srt" << longLineMark << "in.srt, line 2: cannot read the timing line \"\"";

    const QByteArray vttHead = "WEBVTT\n\n00:01.000 --> 00:02.000";
    QTest::newRow("vtt binary junk") << "in.vtt" << junk(65536) << "in.vtt, line 1: not a WebVTT file";
    QTest::newRow("vtt NUL byte in a text") << "in.vtt" << vttHead + QByteArray("\na\0b\n", 5)
                                            << "in.vtt, line 4: the text holds the control character U+0000";
    QTest::newRow("vtt invalid UTF-8") << "in.vtt" << vttHead + "\ncaf\xE9 \xFF\n" << "";
    QTest::newRow("vtt hours too large for any integer")
        << "in.vtt" << QByteArray("WEBVTT\n\n99999999999999999999999:00:01.000 --> 99999999999999999999999:00:02.000\na\n")
        << "in.vtt, line 3: the cue ends at";
    // References to NUL, a lone half, a code past U+10FFFF and a number past 32 bits are all
    // expected to pass, while &#8; in the next row is refused as a control character.
    QTest::newRow("vtt references to no character") << "in.vtt" << vttHead + "\n&#0;&#xD800;&#x110000;&#99999999999;\n"
                                                    << "";
    QTest::newRow("vtt reference to a control character")
        << "in.vtt" << vttHead + "\na&#8;b\n" << "in.vtt, line 4: the text holds the control character U+0008";
    QTest::newRow("vtt 100 MB text on one line") << "in.vtt" << vttHead + "\n" + longLineMark + "\n" << "";
    // The 100 MB run follows the timing on the same line, where cue settings go.
    QTest::newRow("vtt 100 MB of settings") << "in.vtt" << vttHead + " " + longLineMark + "\na\n" << "";
    QTest::newRow("vtt 100 MB tag") << "in.vtt" << vttHead + "\na<" + longLineMark + ">b\n" << "";

    const QByteArray assHead = "[Script Info]\n[Events]\nFormat: Layer, Start, End, Style, Text\n";
    QTest::newRow("ass binary junk") << "in.ass" << junk(65536) << "no subtitles found in in.ass";
    QTest::newRow("ass NUL byte in a text") << "in.ass" << assHead + QByteArray("Dialogue: 0,0:00:01.00,0:00:02.00,,a\0b\n", 40)
                                            << "in.ass, line 4: the text holds the control character U+0000";
    QTest::newRow("ass hours too large for any integer")
        << "in.ass" << assHead + "Dialogue: 0,99999999999999999999999:00:01.00,99999999999999999999999:00:02.00,,a\n"
        << "in.ass, line 4: the cue ends at";
    // assHead.mid(13) drops the thirteen characters of [Script Info] but keeps its newline, so a
    // blank line follows the Style line. Both the style colour and the override colour are
    // oversized, and the row expects success.
    QTest::newRow("ass colour too large") << "in.ass" << "[V4+ Styles]\nFormat: Name, PrimaryColour\nStyle: Default,"
                                                         "&H99999999999999999999&\n" + assHead.mid(13) +
                                                         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,{\\c&HFFFFFFFFFFFF&}a\n"
                                          << "";
    QTest::newRow("ass 100 MB text on one line")
        << "in.ass" << assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,,{\\i1}" + longLineMark + "\n" << "";
    // The \t( is never closed, and the override block runs 100 MB before its }.
    QTest::newRow("ass 100 MB override block")
        << "in.ass" << assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,,a{\\t(" + longLineMark + "}b\n" << "";
}

void HostileTest::inputDocuments()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    Scene scene;
    // Marks are resolved before writing. resolved leaves the long-line mark alone, and writeInput
    // then expands it.
    writeInput(scene.path(name), scene.resolved(content));
    // The input is passed by its bare name, the name every expected error quotes.
    scene.judge({QStringLiteral("-o"), scene.output(), name}, expected);
    // judge's QVERIFYs return only from judge, so this guard keeps a failed run from being
    // examined further. A successful row must leave exactly one document whose root element is
    // DCSubtitle.
    if (!QTest::currentTestFailed() && expected.isEmpty()) {
        const QStringList documents = scene.subtitleDocuments();
        QCOMPARE(documents.size(), 1);
        QCOMPARE(xml::parse(core::readFile(documents.first()), documents.first()).name,
                 QStringLiteral("DCSubtitle"));
    }
}

void HostileTest::packageDocuments_data()
{
    QTest::addColumn<QString>("file");     // the document changed, by pattern
    QTest::addColumn<QByteArray>("from");  // "" replaces the whole document
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const QString& file, const QByteArray& from, const QByteArray& to,
                        const QString& expected) {
        QTest::newRow(name) << file << from << to << expected;
    };

    // Patterns find the documents in the copied package; the full names appear in expected
    // messages.
    const QString cpl = QStringLiteral("CPL_*.xml"), pkl = QStringLiteral("PKL_*.xml"), am = QStringLiteral("ASSETMAP");
    const QString cplName = QStringLiteral("CPL_7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868.xml");
    const QString pklName = QStringLiteral("PKL_ac0cde2b-52dd-4346-9c50-409b178b7818.xml");
    // The unchanged playlist is read once. Rows that replace a whole document edit QByteArray
    // copies of it, which leaves usualCpl intact for later rows.
    const QByteArray usualCpl = core::readFile(testData + QStringLiteral("/dcp/usual/") + cplName);
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Twenty nines is larger than 18,446,744,073,709,551,615, the largest unsigned 64-bit value.
    const QByteArray huge = "99999999999999999999";

    row("playlist external entity", cpl, declaration,
        declaration + "<!DOCTYPE CompositionPlaylist [<!ENTITY e SYSTEM \"@secret@\">]>\n",
        cplName + ", line 2, column 89: the document declares entities");
    row("packing list external DTD by URL", pkl, declaration, declaration + "<!DOCTYPE PackingList SYSTEM \"@url@\">\n",
        "");
    row("asset map external DTD naming a file", am, declaration,
        declaration + "<!DOCTYPE AssetMap SYSTEM \"@secret@\">\n", "");
    row("asset map undefined entity in a text", am, "Kestrane test", "&e;",
        "ASSETMAP, line 4, column 22: Entity 'e' not declared.");
    row("packing list billion laughs", pkl, declaration, declaration + billionLaughs("PackingList"),
        pklName + ", line 2, column");
    row("asset map deep nesting", am, "<AssetList>", "<AssetList>" + nested("Asset", 100000, "<Id/>"),
        "ASSETMAP, line 9, column");
    // 500 nested RatingList elements must still be accepted.
    row("playlist deep nesting within bounds", cpl, "<RatingList/>", nested("RatingList", 500), "");
    row("playlist binary junk", cpl, QByteArray(), junk(65536), cplName + ", line");
    row("packing list NUL byte", pkl, "Kestrane test usual", QByteArray("Kestrane\0test", 13),
        pklName + ", line 4, column");
    row("packing list invalid UTF-8", pkl, "Kestrane test usual", "Kestr\xE2ne", pklName + ", line");
    row("playlist reference to a UTF-16 half", cpl, "Reel 1", "Reel &#xDBFF;", cplName + ", line 18, column");
    row("asset map reference to U+FFFE", am, "Kestrane test", "&#xFFFE;", "ASSETMAP, line 4, column");
    row("playlist in UTF-16 with a lone half", cpl, QByteArray(),
        utf16(QString::fromUtf8(usualCpl)
                  .replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"))
                  .replace(QStringLiteral("Reel 1"), oneChar(0xDBFF))),
        cplName + ", line 18, column");
    row("edit rate too large for any integer", cpl, ">24 1<", ">" + huge + " 1<",
        cplName + "\" has the EditRate \"" + huge + " 1\"");
    row("largest edit rate and durations", cpl, QByteArray(),
        QByteArray(usualCpl).replace(">24 1<", ">999999999 999999999<").replace(">48<", ">999999999999999<"), "");
    row("duration too large for any integer", cpl, "<Duration>48<", "<Duration>" + huge + "<",
        cplName + "\" has the Duration \"" + huge + "\"");
    row("intrinsic duration too large for any integer", cpl, "<IntrinsicDuration>48<",
        "<IntrinsicDuration>" + huge + "<", cplName + "\" has the IntrinsicDuration \"" + huge + "\"");
    // The row removes the Duration element and makes EntryPoint huge; the expected error names the
    // EntryPoint.
    row("entry point too large for any integer", cpl, QByteArray(),
        QByteArray(usualCpl)
            .replace("<Duration>48</Duration>", "")
            .replace("<EntryPoint>0<", "<EntryPoint>" + huge + "<"),
        cplName + "\" has the EntryPoint \"" + huge + "\"");
    // Oversized sizes and lengths in the packing list and asset map are expected to pass.
    row("asset size too large for any integer", pkl, "<Size>1000<", "<Size>" + huge + "<", "");
    row("packing list length too large for any integer", am, "<Length>1454<", "<Length>" + huge + "<", "");
}

void HostileTest::packageDocuments()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, expected);
    Scene scene;
    const QString dcpDir = scene.path(QStringLiteral("package"));
    // Every row starts from a fresh copy of the usual package under the scene, so edits never
    // reach the shared test data.
    support::copyFolder(testData + QStringLiteral("/dcp/usual"), dcpDir);
    const QString target = fileMatching(dcpDir, file);
    QVERIFY(!target.isEmpty());
    QFile document(target);
    QVERIFY(document.open(QIODevice::ReadOnly));
    QByteArray content = document.readAll();
    document.close();
    // An empty `from` replaces the whole file. Otherwise `from` must occur, and
    // QByteArray::replace changes every occurrence.
    if (from.isEmpty()) {
        content = to;
    } else {
        QVERIFY2(content.contains(from), from.constData());
        content.replace(from, to);
    }
    // The secret and URL marks are resolved after the edit, so they may appear in `to`.
    writeBytes(target, scene.resolved(content));
    QVERIFY(QFile::copy(testData + QStringLiteral("/dcp/inputs/cues.srt"), scene.path(QStringLiteral("cues.srt"))));
    // -d names the package to update. A successful row must leave a new CPL_SUB_ playlist beside
    // the original.
    scene.judge({QStringLiteral("-o"), scene.output(), QStringLiteral("-d"), dcpDir, QStringLiteral("cues.srt")},
                expected);
    if (!QTest::currentTestFailed() && expected.isEmpty())
        QVERIFY(!fileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml")).isEmpty());
}

void HostileTest::packageFiles_data()
{
    // setup strings must match the branches in packageFiles exactly; any other string ends the row
    // with "unknown setup".
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("asset map is a folder") << "asset map folder"
                                           << "/package/ASSETMAP\" is a folder; expected the package's asset map";
    QTest::newRow("asset map is a link to a folder")
        << "asset map link to a folder"
        << "/package/ASSETMAP\" is a folder; expected the package's asset map";
    QTest::newRow("packing list is a dangling link") << "packing list dangling link"
                                                     << "\" is a symbolic link to \"";
    QTest::newRow("playlist is a pipe") << "playlist pipe"
                                        << "\" is not a regular file; expected the package's playlist";
    QTest::newRow("packing list links outside the package") << "packing list link outside"
                                                            << "\" is a symbolic link to \"";
    QTest::newRow("asset map links outside the package") << "asset map link outside"
                                                         << "\" is a symbolic link to \"";
    QTest::newRow("packing list links within the package") << "packing list link inside"
                                                           << "";
    QTest::newRow("playlist links outside the package") << "playlist link outside"
                                                        << "";
    // The folder's name is written into no document.
    QTest::newRow("package folder named with a control character") << "package folder name"
                                                                    << "";
    QTest::newRow("input is a pipe") << "input pipe"
                                     << "cannot read \"cues.srt\": it is a folder, device or pipe, not a file";
    QTest::newRow("input links to an endless device") << "input link to /dev/zero"
                                                      << "cannot read \"cues.srt\": it is a folder, device or pipe, not a file";
    QTest::newRow("input is a folder") << "input folder"
                                       << "cannot read \"cues.srt\": it is a folder, device or pipe, not a file";
    QTest::newRow("font is a pipe") << "font pipe"
                                    << "cannot read the font file";
}

void HostileTest::packageFiles()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    Scene scene;
    // Not const, because one setup renames the package folder.
    QString dcpDir = scene.path(QStringLiteral("package"));
    support::copyFolder(testData + QStringLiteral("/dcp/usual"), dcpDir);
    const QString outside = scene.path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QString input = scene.path(QStringLiteral("cues.srt"));
    QVERIFY(QFile::copy(testData + QStringLiteral("/dcp/inputs/cues.srt"), input));
    QStringList options;

    // Moves the document to `to` and leaves a symbolic link at its old path pointing there, so the
    // package reaches it only through the link.
    const auto moveOut = [&](const QString& pattern, const QString& to) {
        const QString document = fileMatching(dcpDir, pattern);
        QVERIFY(QFile::rename(document, to));
        QVERIFY(QFile::link(to, document));
    };
    // A FIFO opened for reading waits for a writer, so a reader that opened it blindly would hang,
    // which judge reports.
    const auto pipe = [](const QString& path) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    if (setup == QLatin1String("asset map folder")) {
        QVERIFY(QFile::remove(QDir(dcpDir).filePath(QStringLiteral("ASSETMAP"))));
        QVERIFY(QDir(dcpDir).mkdir(QStringLiteral("ASSETMAP")));
    } else if (setup == QLatin1String("asset map link to a folder")) {
        QVERIFY(QFile::remove(QDir(dcpDir).filePath(QStringLiteral("ASSETMAP"))));
        QVERIFY(QFile::link(outside, QDir(dcpDir).filePath(QStringLiteral("ASSETMAP"))));
    } else if (setup == QLatin1String("packing list dangling link")) {
        const QString document = fileMatching(dcpDir, QStringLiteral("PKL_*.xml"));
        QVERIFY(QFile::remove(document));
        // The link points at a path that is never created, so it dangles.
        QVERIFY(QFile::link(scene.path(QStringLiteral("nowhere.xml")), document));
    } else if (setup == QLatin1String("playlist pipe")) {
        const QString document = fileMatching(dcpDir, QStringLiteral("CPL_*.xml"));
        QVERIFY(QFile::remove(document));
        pipe(document);
    } else if (setup == QLatin1String("packing list link outside")) {
        moveOut(QStringLiteral("PKL_*.xml"), QDir(outside).filePath(QStringLiteral("elsewhere.xml")));
    } else if (setup == QLatin1String("asset map link outside")) {
        moveOut(QStringLiteral("ASSETMAP"), QDir(outside).filePath(QStringLiteral("elsewhere")));
    } else if (setup == QLatin1String("packing list link inside")) {
        QVERIFY(QDir(dcpDir).mkdir(QStringLiteral("documents")));
        moveOut(QStringLiteral("PKL_*.xml"), QDir(dcpDir).filePath(QStringLiteral("documents/packing-list")));
    } else if (setup == QLatin1String("playlist link outside")) {
        moveOut(QStringLiteral("CPL_*.xml"), QDir(outside).filePath(QStringLiteral("playlist.xml")));
    } else if (setup == QLatin1String("package folder name")) {
        // The new name contains the control character U+0001.
        dcpDir = scene.path(QStringLiteral("pack") + QChar(1) + QStringLiteral("age"));
        QVERIFY(QDir().rename(scene.path(QStringLiteral("package")), dcpDir));
    } else if (setup == QLatin1String("input pipe")) {
        QVERIFY(QFile::remove(input));
        pipe(input);
    } else if (setup == QLatin1String("input link to /dev/zero")) {
        QVERIFY(QFile::remove(input));
        // /dev/zero never ends, so reading it whole would never finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), input));
    } else if (setup == QLatin1String("input folder")) {
        QVERIFY(QFile::remove(input));
        QVERIFY(QDir().mkdir(input));
    } else if (setup == QLatin1String("font pipe")) {
        pipe(scene.path(QStringLiteral("font.ttf")));
        options << QStringLiteral("-f") << scene.path(QStringLiteral("font.ttf"));
    } else {
        QFAIL("unknown setup");
    }
    // Taken after setup, so documents moved out by moveOut belong to the baseline.
    const Snapshot outsideBefore = support::snapshot(outside);

    scene.judge(options + QStringList{QStringLiteral("-o"), scene.output(), QStringLiteral("-d"), dcpDir,
                                      QStringLiteral("cues.srt")},
                expected);
    // outside lies under the scene's root, so judge already covers it for refusals. This
    // comparison also covers rows expected to succeed, for which judge compares no files.
    QCOMPARE(support::differences(outsideBefore, support::snapshot(outside)), QString());
    if (setup == QLatin1String("packing list link inside")) {
        // The package's packing list is the new one; the update writes it as a file of its own.
        const QFileInfo link(fileMatching(dcpDir, QStringLiteral("PKL_*.xml")));
        QFile packingList(link.filePath());
        QVERIFY(packingList.open(QIODevice::ReadOnly));
        QVERIFY(packingList.readAll().contains("CPL_SUB_"));
    }
}

void HostileTest::jobValues_data()
{
    QTest::addColumn<int>("field");  // index among the twelve values of a job
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // Indexes 0 and 1, the input type and track kind, are never varied, so their names stay empty.
    const QStringList names = {QString(),
                               QString(),
                               QStringLiteral("input"),
                               QStringLiteral("output"),
                               QStringLiteral("title"),
                               QStringLiteral("language"),
                               QStringLiteral("font"),
                               QStringLiteral("colour"),
                               QStringLiteral("size"),
                               QStringLiteral("position"),
                               QStringLiteral("separation"),
                               QStringLiteral("package")};
    const QVector<QPair<QString, QString>> badTexts = {
        {QStringLiteral("NUL"), QStringLiteral("a") + oneChar(0) + QStringLiteral("b")},
        {QStringLiteral("lone high half"), QStringLiteral("a") + oneChar(0xD83D)},
        {QStringLiteral("lone low half"), oneChar(0xDE00) + QStringLiteral("a")},
        {QStringLiteral("U+FFFF"), QStringLiteral("a") + oneChar(0xFFFF)}};
    const QStringList codes = {QStringLiteral("control character U+0000"), QStringLiteral("lone UTF-16 half U+D83D"),
                               QStringLiteral("lone UTF-16 half U+DE00"), QStringLiteral("noncharacter U+FFFF")};
    // Four bad texts times ten fields give forty rows, named like "title, NUL".
    for (int i = 0; i < badTexts.size(); ++i) {
        const QString& bad = badTexts[i].second;
        const auto row = [&](int field, const QString& expected) {
            QTest::newRow(qPrintable(names[field] + QStringLiteral(", ") + badTexts[i].first))
                << field << bad << expected;
        };
        // For path fields the value is joined to a folder first, so only the start of the message
        // is expected.
        row(2, QStringLiteral("cannot read \""));
        row(3, QStringLiteral("the output folder \""));
        // Title, language and position messages quote the bad value itself and name the kind of
        // bad character.
        row(4, QStringLiteral("the title \"%1\" holds the %2").arg(bad, codes[i]));
        row(5, QStringLiteral("the language \"%1\" holds the %2").arg(bad, codes[i]));
        row(6, QStringLiteral("cannot read the font file \""));
        row(7, QStringLiteral("the colour \""));
        row(8, QStringLiteral("size \""));
        row(9, QStringLiteral("the position \"%1\" holds the %2").arg(bad, codes[i]));
        row(10, QStringLiteral("separation \""));
        row(11, QStringLiteral("the package folder \""));
    }
    // Numbers too large for any integer or floating point type.
    const QString huge = QString(400, QLatin1Char('9'));
    QTest::newRow("size too large for any integer")
        << 8 << huge << "size \"" + huge + "\" is not a positive whole number";
    QTest::newRow("position too large for any number") << 9 << huge << "position \"" + huge + "\" is not a number";
    QTest::newRow("separation too large for any number") << 10 << huge << "separation \"" + huge + "\" is not a number";
    // jobValues also copies 1.7e308 into the separation. The two add up to 3.4e308, which is past
    // the largest double.
    QTest::newRow("position and separation adding up past any number")
        << 9 << QStringLiteral("1.7e308") << "add up to more than a number can hold";
    // 18446744073709551615 is the largest unsigned 64-bit value and must be accepted as a size.
    QTest::newRow("largest size") << 8 << QStringLiteral("18446744073709551615") << "";
    // 100,000 copies of é must be accepted as a title.
    QTest::newRow("title of 100,000 characters") << 4 << QString(100000, QChar(0x00E9)) << "";
}

void HostileTest::jobValues()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(output));
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    support::copyFolder(testData + QStringLiteral("/dcp/usual"), dcpDir);
    const QString font = dir.filePath(QStringLiteral("Title.ttf"));
    QVERIFY(QFile::copy(testData + QStringLiteral("/dcp/inputs/Title.ttf"), font));
    const QString input = dir.filePath(QStringLiteral("cues.srt"));
    QVERIFY(QFile::copy(testData + QStringLiteral("/dcp/inputs/cues.srt"), input));
    // These defaults form a valid job: SRT subtitles from the copied cues into out, titled Film,
    // language fr, the copied font in white. Size, position and separation are left empty.
    QStringList values = {QStringLiteral("srt"),
                          QStringLiteral("sub"),
                          input,
                          output,
                          QStringLiteral("Film"),
                          QStringLiteral("fr"),
                          font,
                          QStringLiteral("white"),
                          QString(),
                          QString(),
                          QString(),
                          dcpDir};
    // Only the overflow row sets a second field, so position and separation can add up past a
    // double.
    if (field == 9 && value == QLatin1String("1.7e308"))
        values[10] = value;
    // Path values are joined under the temporary folder, so an input of "a", NUL, "b" becomes
    // <dir>/a, NUL, b rather than a name in the working folder.
    const bool path = field == 2 || field == 3 || field == 6 || field == 11;
    values[field] = path ? dir.filePath(value) : value;
    // On a refusal, nothing under the folder may change from this snapshot.
    const Snapshot before = support::snapshot(dir.path());

    const QString failure = dispatchFailure(values);
    if (expected.isEmpty()) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    // The message shows the value with its control characters escaped; halves read as "?".
    QString shown = expected;
    shown.replace(oneChar(0), QStringLiteral("\\u0000"));
    // Both the message and the expected text pass through the same UTF-8 round trip, so lone
    // halves turn into the same bytes on both sides whatever the conversion makes of them.
    const QString message = QString::fromUtf8(QString(failure).toUtf8());
    QVERIFY2(message.contains(QString::fromUtf8(shown.toUtf8())), qPrintable(failure));
    QCOMPARE(support::differences(before, support::snapshot(dir.path())), QString());
}

void HostileTest::filesTooLargeToRead()
{
    // A sparse file: its size costs no room on the disk.
    Scene scene;
    const QString big = scene.path(QStringLiteral("big.srt"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 << 30 is 3,221,225,472 bytes, the size both messages quote. resize leaves the file sparse.
    QVERIFY(file.resize(qint64(3) << 30));
    file.close();
    // First the big file is the input, and it must be refused by its size without being read.
    scene.judge({QStringLiteral("-o"), scene.output(), QStringLiteral("big.srt")},
                QStringLiteral("cannot read \"big.srt\": it is 3221225472 bytes long"));
    // A valid input is added so the second run fails on the font alone, with the big file passed
    // by full path through -f.
    QVERIFY(QFile::copy(testData + QStringLiteral("/dcp/inputs/cues.srt"), scene.path(QStringLiteral("cues.srt"))));
    scene.judge({QStringLiteral("-o"), scene.output(), QStringLiteral("-f"), big, QStringLiteral("cues.srt")},
                QStringLiteral("big.srt\": it is 3221225472 bytes long"));
}

void HostileTest::fuzzFindings_data()
{
    QTest::addColumn<QString>("path");
    const QDir hostile(testData + QStringLiteral("/hostile"));
    // Sorted by name, so rows run in a fixed order.
    const QStringList names = hostile.entryList(QDir::Files, QDir::Name);
    // An empty folder still gets a single row with an empty path, which the test turns into a skip
    // instead of a run without data.
    if (names.isEmpty())
        QTest::newRow("none") << QString();
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << hostile.filePath(name);
}

// Each input the fuzzers found goes through its target's code again: a
// refusal that names the file is fine; a wrong answer, a crash or a
// sanitizer report is not.
void HostileTest::fuzzFindings()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP("tests/data/hostile holds no input");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    // A runtime_error is accepted. A WrongAnswer fails the row, although QFAIL returns only from
    // the lambda. Any other exception escapes to Qt Test.
    const auto attempt = [](auto run) {
        try {
            run();
        } catch (const std::runtime_error&) {
            // a refusal that names the file
        } catch (const hostileInput::WrongAnswer& e) {
            QFAIL(e.what());
        }
    };
    // The prefix of the file name picks the reader, and an unknown prefix fails the row.
    if (name.startsWith(QLatin1String("srt-"))) {
        attempt([&] { hostileInput::srt(bytes); });
    } else if (name.startsWith(QLatin1String("vtt-"))) {
        attempt([&] { hostileInput::vtt(bytes); });
    } else if (name.startsWith(QLatin1String("ass-"))) {
        attempt([&] { hostileInput::ass(bytes); });
    } else if (name.startsWith(QLatin1String("fcp-"))) {
        attempt([&] { hostileInput::finalCutPro(bytes); });
    } else if (name.startsWith(QLatin1String("ttml-"))) {
        attempt([&] { hostileInput::ttml(bytes); });
    } else if (name.startsWith(QLatin1String("cinema-"))) {
        attempt([&] { hostileInput::cinema(bytes); });
    } else if (name.startsWith(QLatin1String("package-"))) {
        // Package inputs run twice, once for subtitles and once for closed captions, each with its
        // own attempt, so a failure in one still lets the other run.
        attempt([&] { hostileInput::package(bytes, QStringLiteral("sub")); });
        attempt([&] { hostileInput::package(bytes, QStringLiteral("cc")); });
    } else {
        QFAIL("the name does not say which reader the input is for (srt-, vtt-, ass-, fcp-, ttml-, cinema- or package-)");
    }
}

// Builds a main that runs HostileTest with a QCoreApplication and no GUI. The moc include supplies
// the meta-object code for the Q_OBJECT class.
QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
