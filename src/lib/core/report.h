#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <stdexcept>

// Failures and reports: how the library ends a job with a message a user can
// act on, and how it hands progress lines and warnings to the front end.
namespace core {

// Ends the job: every failure carries a message a user can act on. The
// message is made one printable line of a readable length, since it may quote
// input of any length and content: line breaks and other control characters
// are shown as escapes ("\n", "\u001B"), and the middle of a message longer
// than 1,000 characters is left out.
[[noreturn]] void fail(const QString& message);

// Ends a job that its user cancelled, with nothing left changed; a front end
// may show it as the user's own doing rather than as an error.
class Cancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A job's safe point: throws Cancelled, saying that the job stopped `where`
// ("before the subtitle was written") and that nothing was changed, when
// `cancelled` (none: never) says the user asked the job to stop.
void stopIfCancelled(const std::function<bool()>& cancelled, const QString& where);

// The text with line breaks and other control characters shown as escapes.
QString oneLine(const QString& text);

// "0041" for U+0041: four or more upper-case hexadecimal digits.
QString hexCode(uint code);

// The first character of `text` that an XML document cannot carry (a control
// character other than tab and line breaks, half of a UTF-16 pair standing
// alone, U+FFFE or U+FFFF), as its code; -1 when there is none.
int unwritable(QStringView text);

// Such a character as a message names it: "control character U+001B", "lone
// UTF-16 half U+D800" or "noncharacter U+FFFF".
QString characterName(int code);

// Writes one line to standard output, control characters shown as escapes.
void say(const QString& line);

// Receives what a job tells its user while it runs. A job may run off the
// front end's thread: implementations are called from the thread of the job.
class Reporter {
public:
    virtual ~Reporter() = default;
    // A line on how the job goes: its mode, the files it writes, its result.
    virtual void progress(const QString& line) = 0;
    // Where a long job is, for a progress bar: `what` it does now ("Writing
    // reel 2 of 3"), `done` of `total` parts of that work, `total` 0 when the
    // work has no count. Nothing by default: a console keeps its lines.
    virtual void step(const QString& what, int done, int total)
    {
        (void)what;
        (void)done;
        (void)total;
    }
    // Something the user should know about the result: skipped cues, dropped
    // lines or signatures, guessed encodings, cues past the reel. The line
    // says what happened, without a "Warning:" of its own: the front end
    // shows every warning as one in the same way.
    virtual void warning(const QString& line) = 0;
    // How the job moved the input's times (its conform and offset): a
    // progress line, which a front end may keep to show with the result too.
    virtual void timing(const QString& line) { progress(line); }
    // Clears the console before a job, where the front end has one to clear.
    virtual void clear() {}
    // The job waits for something outside it, such as another job on its
    // package, and may be cancelled meanwhile: `line` says what it waits for,
    // and an empty line that the wait is over. A progress line unless the
    // front end shows it otherwise.
    virtual void waiting(const QString& line)
    {
        if (!line.isEmpty())
            progress(line);
    }
};

// Prints progress lines and warnings on standard output, each warning
// after "Warning: ".
class Console : public Reporter {
public:
    void progress(const QString& line) override { say(line); }
    void warning(const QString& line) override { say(QStringLiteral("Warning: ") + line); }
};

}  // namespace core
