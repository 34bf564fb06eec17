// kestrane-cli: runs one conversion job from the command line, the same job
// the window runs from its fields.

#include "core/version.h"
#include "core/inputKind.h"
#include "handler/handler.h"
#include "handler/preview.h"
#include "srt/srt.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include <signal.h>

namespace {

// Exit status for a command line that cannot run: usage() returns it, keeping it apart from 1 for
// a job or listing that failed, 0 for success and 128 plus a signal number for a cancelled job.
constexpr int usageError = 2;

// The signal (SIGINT, SIGTERM) that asked the running job to stop, 0 while
// none did. The job reads it at its safe points.
volatile std::sig_atomic_t stopSignal = 0;

// The first signal asks the job to stop; a second one ends the program as the
// signal does when nothing catches it.
extern "C" void askToStop(int signal)
{
    // A second signal while the first is still pending: restoring the default disposition and
    // raising it again ends the process with that signal's status.
    if (stopSignal != 0) {
        std::signal(signal, SIG_DFL);
        // The handler was installed without SA_NODEFER, so the signal stays blocked while the
        // handler runs. The raised signal waits until the return below, then takes the default
        // action.
        std::raise(signal);
        return;
    }
    // The first signal is only recorded. The job polls it through job.cancelled, so a half-written
    // package is never left behind by the handler itself.
    stopSignal = signal;
}

// Installs askToStop for SIGINT and SIGTERM. The previous handlers are not kept, so the change
// lasts for the rest of the process.
void catchStopSignals()
{
    // Value-initialised so the fields that are not set below start out zero.
    struct sigaction action = {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes a system call interrupted by the first signal resume instead of failing
    // with EINTR. The job then stops at its own safe point rather than on an I/O error.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Runs the job; a signal cancels it at its next safe point, with nothing
// changed, or comes too late when the package was already updated.
int runJob(handler::Job job)
{
    // The cancel test is in place before the handlers are installed. A signal that arrives earlier
    // still takes its default action and ends the program.
    job.cancelled = [] { return stopSignal != 0; };
    catchStopSignals();
    try {
        core::Console console;
        handler::main(job, console);
    } catch (const core::Cancelled& e) {
        std::fprintf(stderr, "kestrane-cli: %s\n", e.what());
        // stopSignal is non-zero here whenever the cancellation came from a signal, since the
        // job's cancel test only returns true once the handler has stored one.
        return 128 + int(stopSignal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrane-cli: error: %s\n", e.what());
        return 1;
    }
    // The job ran to its end even though a signal arrived. The work is done, so the status stays 0
    // and only a note is printed.
    if (stopSignal != 0)
        std::fprintf(stderr, "kestrane-cli: the signal to stop came after the job's last safe point (the "
                             "package, if any, had changed); the job has ended as it would have\n");
    return 0;
}

// Prints the problem, a blank line and the whole help text to stderr, then returns usageError so
// every command-line fault ends the same way.
int usage(const QCommandLineParser& parser, const QString& problem)
{
    std::fprintf(stderr, "kestrane-cli: %s\n\n%s", qUtf8Printable(problem), qUtf8Printable(parser.helpText()));
    return usageError;
}

void say(const QString& line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// "144 frames (0:00:06 at 24 frames per second)".
QString durationText(const dcp::CompositionSummary& composition)
{
    // A rate of numerator/denominator frames per second: a duration of 144 frames at 24/1 gives
    // 144 × 1 / 24 = 6 seconds, shown as "0:00:06".
    const core::EditRate& rate = composition.editRate;
    // Integer division truncates. 144 frames at 24000/1001 gives 144144 / 24000 = 6 seconds, not
    // 6.006.
    const qint64 seconds = composition.duration * rate.denominator / rate.numerator;
    // Hours are not padded, while minutes and seconds are padded to two digits with zeros.
    return QStringLiteral("%1 frames (%2:%3:%4 at %5 frames per second)")
        .arg(composition.duration)
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(dcp::frameRateText(composition.editRate));
}

void printSummary(const QString& dcpDir, const dcp::Summary& summary)
{
    say(QStringLiteral("Package: %1").arg(dcpDir));
    say(QStringLiteral("Standard: %1").arg(dcp::urisOf(summary.standard).name));
    say(QStringLiteral("Compositions: %1").arg(summary.compositions.size()));
    for (const dcp::CompositionSummary& composition : summary.compositions) {
        say(QString());
        say(QStringLiteral("Id: %1").arg(composition.id));
        say(QStringLiteral("  Title: %1").arg(composition.title));
        say(QStringLiteral("  Playlist: %1").arg(composition.fileName));
        say(QStringLiteral("  Reels: %1").arg(composition.reels));
        say(QStringLiteral("  Duration: %1").arg(durationText(composition)));
        say(QStringLiteral("  Encrypted: %1").arg(composition.encrypted ? QStringLiteral("yes") : QStringLiteral("no")));
        // A composition without subtitling prints only its general fields, with no "Subtitled"
        // line.
        if (!composition.subtitling)
            continue;
        // An empty language or an empty original id is replaced by words a reader can follow, so
        // the line never shows an empty pair of quotes or a bare "from".
        const QString language = composition.subtitling->language;
        say(QStringLiteral("  Subtitled: %1 in \"%2\", made from %3")
                .arg(dcp::kindName(composition.subtitling->kind),
                     language.isEmpty() ? QStringLiteral("an unknown language") : language,
                     composition.originalId.isEmpty() ? QStringLiteral("a composition the package no longer holds")
                                                      : composition.originalId));
    }
}

// Prints what the package holds; 0, or 1 with the error when it cannot be read.
int listPackage(const QString& dcpDir, bool noWait)
{
    try {
        core::Console console;
        // Waits for another job's lock on the package for up to five minutes, converted to
        // milliseconds. With --no-wait the wait is zero, which fails at once.
        const auto wait = noWait ? std::chrono::milliseconds::zero() : std::chrono::milliseconds(std::chrono::minutes(5));
        printSummary(dcpDir, handler::packageSummary(dcpDir, wait, console));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrane-cli: error: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Drawing text needs a QGuiApplication, which only the preview's options
// need; it draws offscreen unless the user chose a platform.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    // The raw argv is scanned because the application must exist before QCommandLineParser can
    // read the arguments.
    bool previewing = false;
    for (int i = 1; i < argc; ++i)
        previewing = previewing || std::strncmp(argv[i], "--preview", 9) == 0;
    if (!previewing)
        return std::make_unique<QCoreApplication>(argc, argv);
    // A platform the user set is left alone. The variable must be set before QGuiApplication is
    // built, as the platform is chosen during construction.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Draws the job's cues into PNG files: the frame at `at` into `file`, or every
// cue's into `folder`; 0, or 1 with the error.
int drawPreview(const handler::Job& job, const QString& file, const QString& at, const QString& folder)
{
    try {
        core::Console console;
        // The preview is prepared once, then either one frame at the --at time is written to the
        // file or, when a folder is given, every cue is written into it.
        const handler::Preview preview = handler::preparePreview(job, console);
        if (folder.isEmpty())
            handler::writeFrameAt(preview, handler::previewTime(at), file, console);
        else
            handler::writeEveryFrame(preview, folder, console);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrane-cli: error: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The application comes first, since the parser below reads QCoreApplication::arguments().
    // argc is passed by reference, as Qt requires.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrane-cli"));
    QCoreApplication::setApplicationVersion(core::version);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts a subtitle file (SRT, WebVTT, SubStation Alpha, TTML, Final "
                                                    "Cut Pro XML, or an Interop or SMPTE subtitle) or a package's "
                                                    "subtitles into an Interop or SMPTE subtitle folder, and optionally "
                                                    "adds it to a package of the same standard."));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Folder in which the subtitle folder is created (default: current folder)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption title({QStringLiteral("t"), QStringLiteral("title")}, QStringLiteral("Film name."),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption language({QStringLiteral("l"), QStringLiteral("language")}, QStringLiteral("Language."),
                                      QStringLiteral("TEXT"));
    const QCommandLineOption font({QStringLiteral("f"), QStringLiteral("font")}, QStringLiteral("Font file."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption color({QStringLiteral("c"), QStringLiteral("color")},
                                   QStringLiteral("Colour name (white, yellow, black) or AARRGGBB."), QStringLiteral("NAME"));
    const QCommandLineOption size({QStringLiteral("s"), QStringLiteral("size")}, QStringLiteral("Font size (default 40)."),
                                  QStringLiteral("N"));
    const QCommandLineOption position({QStringLiteral("p"), QStringLiteral("position")},
                                      QStringLiteral("Vertical position of the lowest line (default 9.0)."), QStringLiteral("N"));
    const QCommandLineOption separation({QStringLiteral("e"), QStringLiteral("separation")},
                                        QStringLiteral("Vertical distance between the two lines of a cue (default 5.5)."),
                                        QStringLiteral("N"));
    const QCommandLineOption dcp({QStringLiteral("d"), QStringLiteral("dcp")},
                                 QStringLiteral("Package to add the subtitle to (Interop or SMPTE, as the subtitle)."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption cc(QStringLiteral("cc"), QStringLiteral("Closed captions instead of subtitles."));
    const QCommandLineOption playlistTitle(
        QStringLiteral("playlist-title"),
        QStringLiteral("Name of the subtitled composition in the package (default: made from the package's title)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption encoding(QStringLiteral("encoding"),
                                      QStringLiteral("Encoding of an SRT, WebVTT or SubStation Alpha input, instead of the one detected "
                                                     "(names: --list-encodings)."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption listEncodings(QStringLiteral("list-encodings"),
                                           QStringLiteral("Lists the encoding names that --encoding takes."));
    const QCommandLineOption standard(QStringLiteral("standard"),
                                      QStringLiteral("Standard of the subtitle: interop (default) or smpte."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption frameRate(QStringLiteral("frame-rate"),
                                       QStringLiteral("Frame rate of an SMPTE subtitle, such as 24, 25 or 24000/1001 "
                                                      "(default 24)."),
                                       QStringLiteral("N"));
    const QCommandLineOption cpl(QStringLiteral("cpl"),
                                 QStringLiteral("Id of the composition to subtitle, when the package holds several; "
                                                "with --from-dcp and no --dcp, that package's composition."),
                                 QStringLiteral("ID"));
    const QCommandLineOption vf(
        QStringLiteral("vf"),
        QStringLiteral("Write a version file into DIR (new or empty) that adds the subtitle to the package given with "
                       "--dcp, which stays unchanged."),
        QStringLiteral("DIR"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Lists what the package given with --dcp holds: its standard and "
                                                 "compositions, each subtitled one with its language and kind; no "
                                                 "INPUT is needed."));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Replace an earlier subtitle of the same composition, language and "
                                                    "kind in the package given with --dcp."));
    const QCommandLineOption noWait(QStringLiteral("no-wait"),
                                    QStringLiteral("Fail at once when another job is working on the package, instead "
                                                   "of waiting for it to end."));
    const QCommandLineOption sourceRate(
        QStringLiteral("source-rate"),
        QStringLiteral("Frame rate the input was timed against, such as 25, 23.976 or 24000/1001, or \"sequence\" for "
                       "each Final Cut Pro title's own: times are conformed to the output's rate (default: kept)."),
        QStringLiteral("RATE"));
    const QCommandLineOption offset(QStringLiteral("offset"),
                                    QStringLiteral("Signed time that every cue moves by, after the conform, such as "
                                                   "-00:00:10,000, +1.5s or 240f (frames at the output's rate)."),
                                    QStringLiteral("TIME"));
    const QCommandLineOption reel(QStringLiteral("reel"),
                                  QStringLiteral("A reel's cinema subtitle (Interop or SMPTE document, or SMPTE track "
                                                 "file), instead of INPUT; repeated, in order, the reels become one "
                                                 "timeline."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption fromDcp(
        QStringLiteral("from-dcp"),
        QStringLiteral("Package whose composition's subtitles (else closed captions), reel after reel, are the input "
                       "instead of INPUT; the composition is the one --cpl names (--from-cpl beside --dcp), or the "
                       "package's only subtitled one. The package is only read."),
        QStringLiteral("DIR"));
    const QCommandLineOption fromCpl(QStringLiteral("from-cpl"),
                                     QStringLiteral("Id of the composition of the --from-dcp package whose subtitles "
                                                    "are the input, when --cpl names one of the --dcp package."),
                                     QStringLiteral("ID"));
    const QCommandLineOption previewFile(
        QStringLiteral("preview"),
        QStringLiteral("Draw the cue shown at the time --at gives as a cinema server projects it, on a frame of the "
                       "package's picture size (else 1998x1080), into the PNG file FILE; nothing else is written."),
        QStringLiteral("FILE"));
    const QCommandLineOption at(QStringLiteral("at"),
                                QStringLiteral("Time of the frame that --preview draws, such as 00:01:02,500."),
                                QStringLiteral("TIME"));
    const QCommandLineOption previewAll(
        QStringLiteral("preview-all"),
        QStringLiteral("Draw every cue as --preview does into DIR (made when missing), as 0001.png, 0002.png... by "
                       "cue number; nothing else is written."),
        QStringLiteral("DIR"));
    parser.addOptions({output, title, language, font, color, size, position, separation, dcp, cc, playlistTitle,
                       encoding, listEncodings, standard, frameRate, cpl, vf, list, replace, noWait, sourceRate,
                       offset, reel, fromDcp, fromCpl, previewFile, at, previewAll});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("SRT, WebVTT, SubStation Alpha (.ass, .ssa) or TTML file, Final Cut Pro XML "
                                                                  "export, Interop or SMPTE subtitle document, or SMPTE subtitle track "
                                                                  "file (.mxf); its type comes from its extension in any letter case, an "
                                                                  "XML document's root element, or its first bytes."));

    // parse() is used instead of process() so an unknown option or a missing value goes through
    // usage() and exits with usageError.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser, parser.errorText());
    // showHelp and showVersion end the process themselves, so no return is needed after them.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Listing encodings needs no input and ends before any other check.
    if (parser.isSet(listEncodings)) {
        for (const QString& name : core::encodingNames())
            std::printf("%s\n", qUtf8Printable(name));
        return 0;
    }
    // An unknown encoding name is refused before any file is read, pointing the user to
    // --list-encodings.
    if (parser.isSet(encoding) && !core::knownEncoding(parser.value(encoding)))
        return usage(parser, QStringLiteral("the encoding \"%1\" is not known; --list-encodings lists the names it takes")
                                 .arg(parser.value(encoding)));
    // Listing runs before the input checks, so --list needs no INPUT, and the conversion options
    // given with it are ignored.
    if (parser.isSet(list) && parser.value(dcp).isEmpty())
        return usage(parser, QStringLiteral("--list needs --dcp: it lists what that package holds"));
    if (parser.isSet(list))
        return listPackage(parser.value(dcp), parser.isSet(noWait));
    const QStringList reels = parser.values(reel);
    const QString package = parser.value(fromDcp);
    // Catches an option given with an empty value, such as --from-dcp="", which isSet reports
    // while value() is empty.
    if (parser.isSet(fromDcp) && package.isEmpty())
        return usage(parser, QStringLiteral("--from-dcp names no folder"));
    if (!package.isEmpty() && (!reels.isEmpty() || !parser.positionalArguments().isEmpty()))
        return usage(parser, QStringLiteral("--from-dcp stands instead of INPUT and --reel: the package's subtitles "
                                            "are the input"));
    if (parser.isSet(fromCpl) && package.isEmpty())
        return usage(parser, QStringLiteral("--from-cpl needs --from-dcp: it names a composition of that package"));
    // Without --dcp both ids would name the source package's composition, so giving both is
    // ambiguous.
    if (!package.isEmpty() && parser.value(dcp).isEmpty() && parser.isSet(cpl) && parser.isSet(fromCpl))
        return usage(parser, QStringLiteral("--cpl and --from-cpl both name the --from-dcp package's composition "
                                            "when no --dcp is given: give one"));
    // The single input is the package folder, else the positional arguments, else only the first
    // reel. With --reel a.xml --reel b.xml the input is a.xml, used for the type check, while
    // job.reels keeps both.
    const QStringList inputs =
        !package.isEmpty() ? QStringList{package} : reels.isEmpty() ? parser.positionalArguments() : reels.mid(0, 1);
    // This is checked apart from the count below, because with reels present the inputs list holds
    // one reel and would hide any positional INPUT.
    if (!reels.isEmpty() && !parser.positionalArguments().isEmpty())
        return usage(parser, QStringLiteral("--reel stands instead of INPUT: give the reels' files with --reel only"));
    // Both an empty list and a list of two or more are refused, each with its own message.
    if (inputs.size() != 1)
        return usage(parser, inputs.isEmpty() ? QStringLiteral("no INPUT given") : QStringLiteral("more than one INPUT given"));
    const QString input = inputs.first();
    // A --from-dcp folder is not sniffed for its type: it is given the interop input type. Any
    // other input is typed by handler::typeOf, and no type means an unrecognised input.
    const std::optional<handler::InputType> type =
        package.isEmpty() ? handler::typeOf(input) : std::optional<handler::InputType>(handler::InputType::interop);  // cinema subtitles
    if (!type)
        return usage(parser, core::unrecognisedInput(input));

    if (parser.isSet(vf) && parser.value(vf).isEmpty())
        return usage(parser, QStringLiteral("--vf names no folder"));
    if (parser.isSet(vf) && parser.value(dcp).isEmpty())
        return usage(parser, QStringLiteral("--vf needs --dcp: the version file adds the subtitle to that package"));
    if (parser.isSet(replace) && (parser.value(dcp).isEmpty() || parser.isSet(vf)))
        return usage(parser, QStringLiteral("--replace needs --dcp and no --vf: it replaces a subtitle in that package"));
    if (parser.isSet(previewFile) && parser.isSet(previewAll))
        return usage(parser, QStringLiteral("--preview and --preview-all draw into different places: give one"));
    // Compares the two flags so that exactly one of --preview or --at alone is refused; both or
    // neither pass.
    if (parser.isSet(previewFile) != parser.isSet(at))
        return usage(parser, QStringLiteral("--preview and --at go together: the frame at TIME is drawn into FILE"));
    if ((parser.isSet(previewFile) && parser.value(previewFile).isEmpty()) ||
        (parser.isSet(previewAll) && parser.value(previewAll).isEmpty()))
        return usage(parser, QStringLiteral("--preview or --preview-all names no file or folder"));

    handler::Job job;
    job.file = input;
    job.reels = reels;
    job.fromDcp = package;
    // Without a target package, --cpl names the source's composition.
    job.fromCpl = parser.value(fromCpl);
    if (!package.isEmpty() && parser.value(dcp).isEmpty() && job.fromCpl.isEmpty())
        job.fromCpl = parser.value(cpl);
    job.type = *type;
    job.output = parser.value(output);
    job.title = parser.value(title);
    job.language = parser.value(language);
    job.font = parser.value(font);
    job.color = parser.value(color);
    job.size = parser.value(size);
    job.position = parser.value(position);
    job.separation = parser.value(separation);
    job.dcpDir = parser.value(dcp);
    job.encoding = parser.value(encoding);
    job.s_or_cc = parser.isSet(cc) ? handler::TrackKind::closedCaptions : handler::TrackKind::subtitles;
    job.playlistTitle = parser.value(playlistTitle);
    // Lower-cased so "SMPTE" or "Interop" are accepted. An empty value means the interop default.
    const QString standardName = parser.value(standard).toLower();
    if (!standardName.isEmpty() && standardName != QLatin1String("interop") && standardName != QLatin1String("smpte"))
        return usage(parser, QStringLiteral("the standard \"%1\" is neither interop nor smpte").arg(parser.value(standard)));
    job.standard = standardName == QLatin1String("smpte") ? handler::Standard::smpte : handler::Standard::interop;
    job.frameRate = parser.value(frameRate);
    // job.cpl names the target package's composition only when there is one: with no --from-dcp,
    // or with --dcp beside it.
    job.cpl = package.isEmpty() || !parser.value(dcp).isEmpty() ? parser.value(cpl) : QString();
    job.vfDir = parser.value(vf);
    job.sourceRate = parser.value(sourceRate);
    job.offset = parser.value(offset);
    job.replace = parser.isSet(replace);
    // The lock wait is only overridden for --no-wait; otherwise the Job's own default wait stays.
    if (parser.isSet(noWait))
        job.lockWait = std::chrono::milliseconds::zero();
    // A preview returns before runJob, so nothing else is written and the stop signals are not
    // caught while drawing.
    if (parser.isSet(previewFile) || parser.isSet(previewAll))
        return drawPreview(job, parser.value(previewFile), parser.value(at), parser.value(previewAll));
    return runJob(job);
}
