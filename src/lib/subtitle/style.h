#pragma once

#include <QString>

// How a subtitle document shows its cues, as both standards write it.
namespace subtitle {

// How the document shows its cues, every value checked and as it is written.
struct Style {
    QString title;
    QString language;
    QString font;           // the font's file name, "" for none
    QString color;          // Interop colour value, eight hexadecimal digits
    QString size;           // a positive whole number
    QString position;       // vertical position of the lowest line, written verbatim
    QString upperPosition;  // of the upper line of a two-line cue
};

// The number a text such as "9.0" or " 1e1 " writes; throws naming `what`
// when it is none.
double decimalNumber(const QString& what, const QString& text);

// The shortest digits that read back as the same double, in plain decimal
// form, always with a fractional part.
QString decimalText(double value);

// position + separation in the shortest decimal form that reads back the
// same, always with a fractional part and never with an exponent ("14.5",
// "15.0"). Throws naming the value that is not a number.
QString upperPosition(const QString& position, const QString& separation);

// Throws unless every line of a cue stands on the screen, from 0 to 100 % of
// its height: at the bottom the lower line at `position` and the upper at
// position + separation, naming the value that puts one off it and where.
// At the top the same distances count from the top edge, and in the centre
// two lines stand half a separation from the middle, so lines that stand on
// the screen at the bottom stand on it wherever markup sets them.
void checkOnScreen(const QString& position, const QString& separation);

}  // namespace subtitle
