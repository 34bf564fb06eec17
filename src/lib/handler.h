#pragma once

#include "xmlWrite.h"

namespace handler {

// The Interop colour value of a colour text: "" and white/White give
// "FFFFFFFF", yellow/Yellow "FFFFFF00", black/Black "FF000000"; eight
// hexadecimal digits are taken as they are, upper-cased. Throws on anything else.
QString hexColor(const QString& color);

// Clears the console, when standard output is one.
void clear();

// "srt" when `file` contains ".srt", else "xml" when it contains ".xml",
// else "" (the type is not recognised). Case-sensitive.
QString typeOf(const QString& file);

// The job as entered, completed: colour value, font file name and path, and
// the defaults for size ("40"), position ("9.0") and separation ("5.5").
xmlWrite::Job complete(xmlWrite::Job job);

// Runs one conversion job from the twelve values as entered and returns the
// subtitle identifier. Progress lines go to standard output; failures are
// thrown as std::runtime_error. `clearConsole` false leaves the console as it is.
QString main(const QString& type, const QString& s_or_cc, const QString& file, const QString& output,
             const QString& title, const QString& language, const QString& font, const QString& color,
             const QString& size, const QString& position, const QString& separation, const QString& dcpDir,
             bool clearConsole = true);

}  // namespace handler
