#pragma once

#include "cinema/times.h"
#include "core/cueTable.h"
#include "core/standard.h"

#include <QString>

#include <array>
#include <memory>
#include <string_view>

namespace xml {
class Stream;
}

// The cues of a cinema subtitle document, built Subtitle by Subtitle as its
// elements stream past: times, fades, lines with their looks and spans.
namespace cinema {

// What Font elements pass on to what they hold; "" for what none says.
struct Inherited {
    bool italic = false;
    bool bold = false;
    bool underlined = false;
    QString color;
    QString size;
    QString effect;
    QString effectColor;
    QString script;
};

// The style inside the Font element at which `font` stands: its attributes
// over `outer`'s.
Inherited within(const xml::Stream& font, Inherited outer);

// The trimmed value of the current element's attribute, its name matched in
// either standard's letter case; "" for none.
QString attribute(const xml::Stream& element, std::string_view name);

class CueBuilder {
public:
    // `fileName` names the file in messages; `inputBytes` is the document's
    // size, for the room its cues take.
    CueBuilder(const QString& fileName, qint64 inputBytes);

    // How the times read: Interop's, or SMPTE's at `rates` from the StartTime
    // `start` (in frames). Interop until it is said.
    void setTiming(core::Standard standard, const FrameRates& rates, qint64 start);

    // At a Subtitle's start tag: its times and fades. Throws naming the
    // Subtitle for a time that is none or a cue that ends before it starts.
    void beginSubtitle(const xml::Stream& subtitle);
    [[noreturn]] void refuseImage() const;
    // Its cue, unless no line has text (a warning then says so).
    void endSubtitle();

    // At a Text's start tag: a line of the Subtitle, placed as it says and
    // styled as `style` says.
    void beginLine(const xml::Stream& text, const Inherited& style);
    // The text of an element of the line that holds no element (the Text
    // itself or one in it); `space` for a Space element, which stands for
    // one space when empty.
    void addWholeText(const QString& text, const Inherited& style, bool space);
    // A stretch of text between the elements that an element of the line holds.
    void addTextBetween(const QString& text, const Inherited& style);
    // The line, unless it shows nothing.
    void endLine();

    // The cues read, in order of their start (a warning when they were not).
    core::Reading take();

private:
    QString where(int subtitle, const QString& spotNumber) const;
    qint64 timeOf(const QString& text, const char* name, bool fade) const;
    void addSpan(const QString& text, const Inherited& style);
    // The look read for the cue, or an equal one made before.
    std::shared_ptr<const core::CueLook> sharedLook();

    const QString fileName_;
    core::Standard standard_ = core::Standard::interop;
    FrameRates rates_;
    qint64 start_ = 0;
    core::Reading reading_;

    // The Subtitle being read: its number and SpotNumber for messages, its cue, look and lines.
    int count_ = 0;
    QString spotNumber_;
    QString timeOut_;
    core::Cue cue_;
    core::CueLook look_;
    core::CueLines::Builder lines_;
    // The line being read, with its own colour, which its spans do not repeat.
    core::Line line_;
    core::LineLook lineLook_;
    QString lineColor_;

    // The last few looks made, shared by the cues that look alike: a film's
    // cues mostly take turns among a few (one line or two, italics).
    std::array<std::shared_ptr<const core::CueLook>, 8> recentLooks_;
    std::size_t nextRecent_ = 0;
    // What ends latest, named when the reading is taken.
    int latestCount_ = 0;
    QString latestSpotNumber_;
    QString latestTimeOut_;
};

}  // namespace cinema
