#pragma once

#include "core/standard.h"
#include "core/time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The cue table that the readers return and the writer writes.
namespace core {

// A piece of a text line shown in one style. The default style is the
// document's own: upright, normal weight, not underlined, its colour.
struct Span {
    QString text;
    bool italic = false;
    bool bold = false;
    bool underlined = false;
    QString color;  // Interop colour value (AARRGGBB), "" for the document's

    bool plain() const { return !italic && !bold && !underlined && color.isEmpty(); }
};

// A text line as spans in reading order.
using Line = QVector<Span>;

// A line of one plain span, and the text that a line shows.
Line plainLine(const QString& text);
QString textOf(const Line& line);
QStringList textsOf(const QVector<Line>& lines);

// The text lines of a cue. It reads like a QVector<Line>, whose lines are
// made when they are asked for, but keeps them compactly: a film has a
// million cues, and a vector of spans of strings took several allocations
// and a few hundred bytes a cue. The lines of many cues share blocks of
// memory (see Builder), each freed when no cue refers to it. Any text is
// kept exactly, even a lone half of a UTF-16 pair.
class CueLines {
public:
    class Builder;

    CueLines() = default;
    CueLines(std::initializer_list<Line> lines);
    CueLines(const QVector<Line>& lines);  // NOLINT: converts implicitly, as a vector of lines would
    CueLines(const CueLines& other);
    CueLines(CueLines&& other) noexcept;
    CueLines& operator=(const CueLines& other);
    CueLines& operator=(CueLines&& other) noexcept;
    ~CueLines();

    int size() const
    {
        qint32 count = 0;
        if (data_)
            std::memcpy(&count, data_, sizeof count);
        return count;
    }
    bool isEmpty() const { return size() == 0; }
    Line operator[](int i) const;
    Line first() const { return (*this)[0]; }

    void append(const Line& line);

    // Whether line `i` shows in the document's own style: every span is plain.
    bool plain(int i) const;
    // The text that line `i` shows, into `text`, whose memory is reused.
    void textInto(int i, QString& text) const;
    // Line `i` when it is one span in the document's colour: the span's
    // text as these lines keep it (see utf8) and its style; nullopt for a
    // line of several spans or of another colour. Spares the writer the
    // making of a Line.
    struct OneSpan {
        std::string_view utf8;
        bool italic;
        bool bold;
        bool underlined;
    };
    std::optional<OneSpan> oneSpan(int i) const;

    // Iteration gives the lines by value.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Line;
        using difference_type = int;
        using pointer = void;
        using reference = Line;
        const_iterator(const CueLines* lines, int i) : lines_(lines), i_(i) {}
        Line operator*() const { return (*lines_)[i_]; }
        const_iterator& operator++() { ++i_; return *this; }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }
        bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

    private:
        const CueLines* lines_;
        int i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Block;
    const char* lineAt(int i) const;

    Block* block_ = nullptr;  // that holds the data, with a reference for these lines
    // The line count (four bytes), then each line: its span count, and each
    // span's style flags, colour and text, lengths as variable-length numbers
    // and texts in UTF-8 (a lone UTF-16 half as the three bytes of its code).
    const char* data_ = nullptr;
};

// Builds cue lines one line at a time, in memory kept from one cue to the
// next, and keeps them in the blocks shared by the cue lines made on this
// thread, taking no more than they need.
class CueLines::Builder {
public:
    int size() const;
    bool isEmpty() const { return bytes_.empty(); }
    void append(const Line& line);
    // Appends a line of one plain span of UTF-8 text as cue lines keep it
    // (see utf8); spares the making of a Line.
    void appendUtf8(std::string_view plainText);
    void clear() { bytes_.clear(); }
    CueLines lines() const;

private:
    friend class CueLines;

    // Room for one more line of `lineSize` bytes at the end, counted in.
    char* grow(int lineSize);

    std::string bytes_;  // as CueLines keeps them
};

QStringList textsOf(const CueLines& lines);

// Text in UTF-8 as cue lines keep it: a lone UTF-16 half, which UTF-8 has
// no form for, stands as the three bytes of its code, so that any string
// comes back exactly.
std::string utf8(QStringView text);
QString fromUtf8(std::string_view utf8);

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom };

// Where a line stands and how it is drawn, as a cinema subtitle document
// says it, each value as that document writes it (both standards write them
// alike); "" where it says nothing, and the job's value applies.
struct LineLook {
    QString vAlign;     // top, center, bottom
    QString vPosition;  // % of the screen's height
    QString hAlign;     // left, center, right
    QString hPosition;  // % of the screen's width
    QString direction;  // ltr, rtl, ttb, btt
    QString size;
    QString color;        // AARRGGBB
    QString effect;       // none, border, shadow
    QString effectColor;  // AARRGGBB
    QString script;       // normal, super, sub

    bool operator==(const LineLook& other) const;
    bool operator!=(const LineLook& other) const { return !(*this == other); }
};

// What a cinema subtitle document says of a cue beyond its times and texts:
// each line's look, in the order of the lines, and its fades. Cues that look
// alike share one (see Cue::look).
struct CueLook {
    QVector<LineLook> lines;
    qint64 fadeUp = 0;    // ticks
    qint64 fadeDown = 0;  // ticks

    bool operator==(const CueLook& other) const;
    bool operator!=(const CueLook& other) const { return !(*this == other); }
};

// One cue: its times, its text lines (one or two) and where they stand.
struct Cue {
    qint64 TimeIn = 0;   // ticks
    qint64 TimeOut = 0;  // ticks
    CueLines lines;
    HAlign hAlign = HAlign::center;
    VAlign vAlign = VAlign::bottom;
    // The cue's own look, from a cinema subtitle document; none (SRT, Final
    // Cut Pro) for the job's style and no fades. Shared, so that a film of
    // cues alike keeps one.
    std::shared_ptr<const CueLook> look = nullptr;
};

// The cues in order; cue n (counting from 1) is subtitles_Dict[n - 1].
using SubtitleTable = QVector<Cue>;

// The latest time that a reader's cues reach, and what reaches it, named as
// the reader names it with the time in the input's form ("t.srt, line 9: the
// cue ends at 30:00:01,000"), for an output that holds less to refuse.
struct Latest {
    qint64 ticks = 0;
    QString what;
};

// What a reader returns: the cues, and the warnings about what it skipped,
// dropped or guessed, in the order they arose.
struct Reading {
    SubtitleTable cues;
    QStringList warnings;
    Latest latest;
    // The rate that each cue was timed at, for an input that times its cues
    // in frames (Final Cut Pro); empty for one that does not (SRT).
    QVector<EditRate> rates;
    // The font that the input loads (a cinema subtitle document's), which
    // the job takes unless it names one: its file name and bytes; empty for
    // none.
    QString fontName;
    QByteArray font;
};

// Makes room in `cues` for as many cues as an input of `inputBytes` bytes
// can hold at `fewestBytesPerCue` each, up to a few million. A table grown
// cue by cue is copied into new memory again and again, and held twice while
// it is; room never filled is never touched, so it takes address space, not
// memory.
void reserveFor(SubtitleTable& cues, qint64 inputBytes, int fewestBytesPerCue);

// Puts the cues in order of their start times, keeping the order of cues that
// start together; returns whether the order changed.
bool sortByStart(SubtitleTable& cues);

// The index of the first cue (in order of start times) that starts before the
// one before it has ended, or -1 when no two cues overlap.
int firstOverlap(const SubtitleTable& cues);

}  // namespace core

// A cue moves as its bytes, so that a growing table is moved, not copied.
Q_DECLARE_TYPEINFO(core::CueLines, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(core::Cue, Q_MOVABLE_TYPE);
