#pragma once

#include "core/cueTable.h"
#include "subtitle/style.h"
#include "xml/printer.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The cues as both subtitle documents write them: the run Font and a
// Subtitle element per cue, in each standard's names.
namespace subtitle {

// The names and time forms in which the two standards write the same cues.
struct Dialect {
    QString fontId;     // the attribute naming the loaded font
    QString underline;  // Italic and Weight are named alike
    QString hAlign;
    QString hPosition;
    QString vAlign;
    QString vPosition;
    QString noFade;
    std::function<void(qint64, QByteArray&)> time;  // of a tick count, in ASCII into bytes whose memory is reused
    std::function<QString(qint64)> timeInMessages;   // of a tick count, its unit said
    std::function<QString(qint64)> fade;             // a fade's length in ticks, as FadeUpTime writes it
};

// The Font element around all cues, with the job's style; `fontId` names the
// loaded font, "" for none.
xml::Element runFont(const Dialect& dialect, const Style& style, const QString& fontId);

// The run Font with the cues inside it, at `depth`. A cue with a look of its
// own (core::Cue::look) has its fades, and each line its place and font
// attributes, instead of the job's style. The cues are printed one
// at a time rather than built into one tree: a long film's tree would take
// several times the memory of its text.
void printCues(xml::Printer& printer, const Dialect& dialect, const Style& style, const xml::Element& font,
               const core::SubtitleTable& subtitles_Dict, int depth);

}  // namespace subtitle
