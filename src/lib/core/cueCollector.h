#pragma once

#include "core/cueTable.h"
#include "core/placement.h"

#include <QString>
#include <QStringList>

#include <string_view>

// What the line-based readers of SRT, WebVTT and SubStation Alpha files share:
// the cues as they are found, with the rules that every reader keeps.
namespace core {

// Collects a file's cues one at a time: at most two text lines a cue (one
// warning a cue names the first line dropped), a cue without text or one
// that does not end after it starts skipped with a warning, a cue that ends
// at 100 hours or later refused; the cues in order of their start times at
// the end, with a warning when that order is not the file's, and one naming
// the first cues that overlap.
class CueCollector {
public:
    // `timeText` shows a time in the input's own form.
    CueCollector(const QString& fileName, QString (*timeText)(qint64), QStringList& warnings);

    // Makes room for the cues of an input of `inputBytes` bytes (see core::reserveFor).
    void reserveFor(qint64 inputBytes);

    // "t.vtt, line 12", as messages name a line.
    QString at(int line) const;

    // Starts a cue at line `line` (ending the one before).
    void start(int line, qint64 in, qint64 out);
    void setAlignment(HAlign h, VAlign v);
    // Places the cue where a file's position says: its lines get a look that
    // stands each where the placement puts it (cues placed alike share one)
    // and shows them bold, as the job's style shows every other line.
    void setPlacement(const Placement& placement);
    // Whether the cue takes another text line; the first line past its two
    // is named in a warning.
    bool hasRoom(int line);
    // Adds a text line found at line `line`; empty lines are left out.
    void add(const Line& text, int line);
    // Adds a line of one plain span of UTF-8 text.
    void addUtf8(std::string_view text, int line);
    // Ends the cue being collected, if any.
    void end();

    // The cues in order of their start times, and the latest time they reach.
    // Throws when the file holds none.
    SubtitleTable finish(Latest& latest);

private:
    void applyPlacement();
    QString overlapWarning(int index) const;

    QString fileName_;
    QString (*timeText_)(qint64);
    QStringList& warnings_;
    SubtitleTable cues_;
    Cue cue_;
    CueLines::Builder lines_;
    Placement placement_;
    std::shared_ptr<const CueLook> lastLook_;  // shared by the cues placed alike
    bool inCue_ = false;
    bool dropped_ = false;
    int cueLine_ = 0;
    int unorderedLine_ = 0;
    int latestLine_ = 0;
    qint64 latest_ = 0;
};

// The first character of UTF-8 text that a subtitle must not show: those an
// XML document cannot carry and the other control characters (tab aside),
// which bytes read in the wrong encoding turn into; -1 when there is none.
int unshowable(std::string_view text);

// A line all of whose spans are bold shows as a plain one: every line is
// written bold already.
Line withoutAllBold(Line line);

}  // namespace core
