#pragma once

#include "core/cueTable.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QSize>
#include <QString>

// Draws cues as a cinema server projects them: on a frame of the picture's
// size, with the document's font, size, colours, effect and positions.
namespace preview {

// What surrounds the glyphs: the document's Effect.
enum class Effect { none, border, shadow };

// What VPosition places: the text's baseline (Interop, and SMPTE documents of
// the 2014 namespace), or the edge or centre of the text's box, its ink with
// the effect (SMPTE documents of the 2007 and 2010 namespaces).
enum class Anchor { baseline, box };

// How a document shows its cues, as the renderer needs it. Every line is
// bold, as the documents write it.
struct Look {
    QRawFont font;       // the font file's, from loadFont; invalid for a default sans serif
    double size = 40;    // points on a screen 11 inches high
    QColor color = Qt::white;
    Effect effect = Effect::border;
    QColor effectColor = Qt::black;
    double position = 9;          // of the lower line, percent of the height
    double upperPosition = 14.5;  // of the upper line of a two-line cue
    Anchor anchor = Anchor::baseline;
};

// The picture size of a package at 2K when nothing else is known.
inline constexpr QSize flat2k{1998, 1080};

// A TrueType or OpenType font's bytes, loaded for drawing: the file alone,
// as a server has it, and not the fonts of the same family installed here.
// Throws naming `fileName` when Qt cannot read it.
QRawFont loadFont(const QByteArray& bytes, const QString& fileName);

// The colour of an AARRGGBB value (alpha first, FF opaque).
QColor colorOf(const QString& argb);

// The em of a font size in pixels: Size is in points on a screen 11 inches
// (792 points) high, whatever the frame's height.
double pixelsOf(double size, int frameHeight);

// What stands for the picture behind the cues: a mid grey, on which both
// white text and a black border show.
inline constexpr QRgb backdrop = 0xff5a5a5a;

// The frame of `size` with `cue` drawn on it over the backdrop; with no cue,
// the empty frame.
QImage draw(const core::Cue* cue, const Look& look, const QSize& size);

// Whether some of the cue's ink, its effect included, falls outside a frame
// of `size`: laid out as draw lays it out, without drawing.
bool offScreen(const core::Cue& cue, const Look& look, const QSize& size);

}  // namespace preview
