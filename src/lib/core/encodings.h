#pragma once

#include <QString>
#include <QStringList>

// The encodings a text subtitle file may be read in, by name, and their decoding:
// glibc's iconv reads most of them, ICU the few that glibc has no converter
// for (SCSU, BOCU-1, CESU-8, HZ-GB-2312, IBM-Thai, Adobe-Standard-Encoding).
// The same names and the same decoding whichever Qt the program is built with.
namespace core {

struct Encoding {
    const char* name;       // as warnings give it and --list-encodings lists it first
    const char* aliases;    // its other names, separated by spaces
    const char* converter;  // iconv's name for it; nullptr where ICU reads it by `name`
};

// The encoding of this name or one of its other names, told apart by their
// letters and digits only ("utf8" is "UTF-8"); nullptr when none has it.
const Encoding* encodingNamed(const QString& name);

// Whether `encodingNamed` finds this name.
bool knownEncoding(const QString& name);

// The name a warning gives: "Windows-1252", "Shift_JIS".
QString nameOf(const Encoding& encoding);

// The text of `size` bytes in the encoding, a byte-order mark at its start
// dropped; a byte that begins no character, or a character cut off by the
// end, reads as U+FFFD.
QString toText(const Encoding& encoding, const char* bytes, int size);

// Whether the encoding gives each byte a character of its own, as
// Windows-1252 or ISO-8859-5 do; in a multi-byte one (Shift_JIS, GB18030) a
// lead byte alone is no character.
bool isSingleByte(const Encoding& encoding);

// The encodings `encodingNamed` takes, one a line: the name, then its other names.
QStringList encodingNames();

}  // namespace core
