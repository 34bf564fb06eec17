#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QPointF>
#include <QStringView>
#include <QVector>

#include <functional>
#include <optional>

// The text of a SubStation Alpha event: its override blocks in braces, such
// as {\i1} or {\an8}, and its escapes \N, \n and \h, turned into styled lines.
namespace ass {

// What a style gives a line's text and where it stands.
struct Style {
    QString name;
    bool italic = false;
    bool bold = false;
    bool underlined = false;
    QString color;      // as the cue table keeps it, "" for the document's (opaque white)
    int alignment = 2;  // as on a numeric keypad: 1 to 3 bottom, 4 to 6 middle, 7 to 9 top
    int marginL = 0;  // in the script's pixels (PlayResX, PlayResY)
    int marginR = 0;
    int marginV = 0;
};

// The cue table's colour (AARRGGBB, alpha opaque at FF) of a SubStation Alpha
// colour: "&HAABBGGRR" (alpha transparent at FF), "&HBBGGRR", or a decimal
// number as v4 scripts write it; "" for opaque white, the usual default that
// the job's colour replaces. nullopt for a value that is none.
std::optional<QString> colorOf(QStringView value);

// A keypad alignment of the numbers that v4 scripts and {\a} give: 1 to 3
// at the bottom, plus 4 at the top and plus 8 in the middle. 0 for a number
// that is none.
int keypadOfLegacy(int legacy);

// What the text of one event shows.
struct Shown {
    QVector<core::Line> lines;
    int alignment = 0;                // of the first {\an} or {\a}, 0 for none
    std::optional<QPointF> position;  // of the first {\pos(x,y)}
    bool removed = false;             // drawings, comments or effects were removed
};

// The lines of an event's text in `style`; `styleNamed` finds the style that
// {\r name} returns to (nullptr for none). `\n` breaks the line only when
// `softBreaks` is false (WrapStyle 2), and is a space otherwise.
Shown show(QStringView text, const Style& style, const std::function<const Style*(QStringView)>& styleNamed,
           bool softBreaks);

}  // namespace ass
