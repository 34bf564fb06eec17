#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <string_view>

// A TTML paragraph (<p>) as the texts and line breaks it holds, each shown
// in its own style and for its own time, made into the cues it shows.
namespace ttml {

// No end: shown until its parent ends.
constexpr qint64 indefinite = INT64_MAX;

class Paragraph {
public:
    // A new paragraph shown from `begin` to `end` (nanoseconds); with
    // `preserve` (xml:space="preserve") its white space is kept and its line
    // feeds break lines, else runs of white space are one space and none
    // starts or ends a line.
    void start(qint64 begin, qint64 end, bool preserve);

    // A text (UTF-8) in a style, shown from `begin` to `end`.
    void addText(std::string_view utf8, const core::Span& style, qint64 begin, qint64 end);
    // A line break (<br/>), there from `begin` to `end`.
    void addBreak(qint64 begin, qint64 end);

    // A cue's times, in nanoseconds, and its lines.
    struct Shown {
        qint64 begin;
        qint64 end;
        QVector<core::Line> lines;
    };

    // What the paragraph shows, in order of time: a cue for each stretch of
    // time in which the same texts show, without empty lines; none for a
    // paragraph that shows no text.
    QVector<Shown> shown() const;

private:
    struct Piece {
        core::Span span;  // its text, or empty for a line break
        bool lineBreak;
        qint64 begin;
        qint64 end;
    };

    QVector<core::Line> linesAt(qint64 from, qint64 to) const;

    qint64 begin_ = 0;
    qint64 end_ = 0;
    bool preserve_ = false;
    bool timedPieces_ = false;  // some piece shows for less than the paragraph
    QVector<Piece> pieces_;
};

}  // namespace ttml
