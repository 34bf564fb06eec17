#include "preview/frame.h"

#include "core/report.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace preview {

namespace {

// The border's width and the shadow's offset in pixels on a frame 1080 high,
// as servers draw them at 2K; they scale with the frame.
constexpr double borderAt1080 = 4;
constexpr double shadowAt1080 = 4;

// A span's glyphs and underline, and the colour they are filled with.
struct SpanShape {
    QPainterPath glyphs;
    QPainterPath underline;
    QColor color;
};

// A text line with its baseline starting at the origin.
struct LineShape {
    QVector<SpanShape> spans;
    double width = 0;      // the advance of its text
    double thickening = 0;  // the width of the stroke that makes its glyphs bold
    QRectF ink;            // its glyphs' and underlines' bounds, bold included
};

// The slant of a font that has no italic of its own, as FreeType makes it:
// x moves by 0.2126 of the height above the baseline (about 12 degrees).
constexpr double obliqueSlant = 0x0366A / 65536.0;

// What a font that has no bold of its own grows by, as FreeType emboldens:
// a 24th of the em in all.
constexpr double emboldenedPerEm = 1.0 / 24;

QRawFont fontOf(const Look& look, double em)
{
    QRawFont font = look.font.isValid() ? look.font : QRawFont::fromFont(QFont(QStringLiteral("sans-serif")));
    font.setPixelSize(em);
    return font;
}

// The glyph outlines of a text at `x` on the baseline; returns its advance.
// Each glyph of a bold line advances by what emboldening adds to it.
double addGlyphs(QPainterPath& path, const QRawFont& font, const QString& text, double x, double thickening)
{
    path.setFillRule(Qt::WindingFill);  // a glyph's contours may overlap without leaving a hole
    const QVector<quint32> glyphs = font.glyphIndexesForString(text);
    const QVector<QPointF> advances =
        font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    for (int i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(x, 0));
        x += advances.value(i).x() + thickening;
    }
    return x;
}

// The line in the font file itself, as a server draws it: bold by a stroke
// around the outlines, and italic slanted, since a cinema font is one file.
LineShape shapeOf(const core::Line& line, const Look& look, double em)
{
    const QRawFont font = fontOf(look, em);
    LineShape shape;
    shape.thickening = em * emboldenedPerEm;
    const QMarginsF bold(shape.thickening / 2, shape.thickening / 2, shape.thickening / 2, shape.thickening / 2);
    double x = 0;
    for (const core::Span& span : line) {
        SpanShape spanShape;
        const double end = addGlyphs(spanShape.glyphs, font, span.text, x, shape.thickening);
        if (span.italic)
            spanShape.glyphs = QTransform(1, 0, -obliqueSlant, 1, 0, 0).map(spanShape.glyphs);
        if (span.underlined)
            spanShape.underline.addRect(
                QRectF(x, font.underlinePosition(), end - x, std::max(1.0, font.lineThickness())));
        spanShape.color = span.color.isEmpty() ? look.color : colorOf(span.color);
        shape.ink |= (spanShape.glyphs.boundingRect() | spanShape.underline.boundingRect()).marginsAdded(bold);
        shape.spans.append(spanShape);
        x = end;
    }
    shape.width = x;
    return shape;
}

// How far the effect reaches beyond the ink on each side, in pixels.
QMarginsF effectMargins(const Look& look, double unit)
{
    switch (look.effect) {
    case Effect::border: {
        const double half = borderAt1080 * unit / 2;
        return {half, half, half, half};
    }
    case Effect::shadow:
        return {0, 0, shadowAt1080 * unit, shadowAt1080 * unit};
    case Effect::none:
        break;
    }
    return {};
}

// The VPosition of each line of the cue, as the documents write them: at the
// bottom the upper line above the lower; at the top the first line at the
// position from the top and the second a separation below; in the centre
// one line at the middle, or two half a separation above and below it.
QVector<double> positionsOf(const core::Cue& cue, const Look& look)
{
    const bool two = cue.lines.size() >= 2;
    const double half = (look.upperPosition - look.position) / 2;
    switch (cue.vAlign) {
    case core::VAlign::top:
        return two ? QVector<double>{look.position, look.upperPosition} : QVector<double>{look.position};
    case core::VAlign::center:
        return two ? QVector<double>{-half, half} : QVector<double>{0};
    case core::VAlign::bottom:
        break;
    }
    return two ? QVector<double>{look.upperPosition, look.position} : QVector<double>{look.position};
}

// Where a VPosition puts its line, in pixels from the top: a percent of the
// height from the top or bottom edge, or down from the centre.
double alignedY(core::VAlign vAlign, double percent, int height)
{
    const double offset = percent / 100 * height;
    switch (vAlign) {
    case core::VAlign::top:
        return offset;
    case core::VAlign::center:
        return height / 2.0 + offset;
    case core::VAlign::bottom:
        break;
    }
    return height - offset;
}

// The baseline of a line whose VPosition stands at `y`: the baseline itself,
// or the edge or centre of its box (ink and effect) that the alignment names.
double baselineOf(core::VAlign vAlign, double y, const QRectF& box, Anchor anchor)
{
    if (anchor == Anchor::baseline)
        return y;
    switch (vAlign) {
    case core::VAlign::top:
        return y - box.top();
    case core::VAlign::center:
        return y - box.center().y();
    case core::VAlign::bottom:
        break;
    }
    return y - box.bottom();
}

// HPosition is 0 in the documents: lines centred, or against the left or right edge.
double leftOf(core::HAlign hAlign, double width, int frameWidth)
{
    switch (hAlign) {
    case core::HAlign::left:
        return 0;
    case core::HAlign::right:
        return frameWidth - width;
    case core::HAlign::center:
        break;
    }
    return (frameWidth - width) / 2;
}

// Fills a path grown by a stroke of `width` around it.
void fillGrown(QPainter& painter, const QPainterPath& path, const QColor& color, double width)
{
    painter.fillPath(path, color);
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The border around the bold glyphs, or their shadow.
void drawEffect(QPainter& painter, const SpanShape& span, const Look& look, double unit, double thickening)
{
    for (const QPainterPath* path : {&span.glyphs, &span.underline}) {
        if (look.effect == Effect::border)
            fillGrown(painter, *path, look.effectColor, thickening + borderAt1080 * unit);
        else if (look.effect == Effect::shadow)
            fillGrown(painter, path->translated(shadowAt1080 * unit, shadowAt1080 * unit), look.effectColor,
                      thickening);
    }
}

// The cue's lines in place on the frame.
struct Layout {
    QVector<LineShape> lines;
    bool offScreen = false;  // some ink, effect included, is outside the frame
};

Layout layOut(const core::Cue& cue, const Look& look, const QSize& size)
{
    const QVector<double> positions = positionsOf(cue, look);
    const QMarginsF margins = effectMargins(look, size.height() / 1080.0);
    Layout layout;
    for (int i = 0; i < positions.size(); ++i) {
        LineShape line = shapeOf(cue.lines[i], look, pixelsOf(look.size, size.height()));
        const QRectF box = line.ink.marginsAdded(margins);
        const QPointF origin(leftOf(cue.hAlign, line.width, size.width()),
                             baselineOf(cue.vAlign, alignedY(cue.vAlign, positions[i], size.height()), box,
                                        look.anchor));
        for (SpanShape& span : line.spans) {
            span.glyphs.translate(origin);
            span.underline.translate(origin);
        }
        if (!QRectF(QPointF(0, 0), size).contains(box.translated(origin)))
            layout.offScreen = true;
        layout.lines.append(line);
    }
    return layout;
}

}  // namespace

QRawFont loadFont(const QByteArray& bytes, const QString& fileName)
{
    QRawFont font(bytes, 40, QFont::PreferNoHinting);
    if (!font.isValid())
        core::fail(QStringLiteral("the font file \"%1\" cannot be read for drawing: Qt finds no TrueType or OpenType "
                                  "font in it")
                       .arg(fileName));
    return font;
}

QColor colorOf(const QString& argb)
{
    return QColor::fromRgba(argb.toUInt(nullptr, 16));
}

double pixelsOf(double size, int frameHeight)
{
    return size * frameHeight / 792;
}

QImage draw(const core::Cue* cue, const Look& look, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(backdrop);
    if (!cue)
        return image;
    const double unit = size.height() / 1080.0;
    const Layout layout = layOut(*cue, look, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every effect first, so that no line's effect covers another line's text.
    for (const LineShape& line : layout.lines)
        for (const SpanShape& span : line.spans)
            drawEffect(painter, span, look, unit, line.thickening);
    for (const LineShape& line : layout.lines)
        for (const SpanShape& span : line.spans) {
            fillGrown(painter, span.glyphs, span.color, line.thickening);
            fillGrown(painter, span.underline, span.color, line.thickening);
        }
    return image;
}

bool offScreen(const core::Cue& cue, const Look& look, const QSize& size)
{
    return layOut(cue, look, size).offScreen;
}

}  // namespace preview
