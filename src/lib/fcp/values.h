#pragma once

// The values the Final Cut Pro reader takes from the texts of an export's
// flags, numbers and parameter ids, as written (UTF-8). Nearly all of them
// are a few ASCII letters or digits, read here from the bytes; any other text
// is read as a QString by Qt's rules for white space, case and numbers, which
// the byte path follows, so that both ways give the same value.

#include <QtGlobal>

#include <optional>
#include <string_view>

namespace fcp {

// Whether an <enabled> says FALSE, in any case, with white space around or not.
bool isFalse(std::string_view text);

// Whether an <ntsc> says TRUE, with white space around or not.
bool isTrue(std::string_view text);

// Whether an effect id is that of Premiere's graphics (Essential Graphics
// text), whose text is stored in a binary form.
bool isGraphic(std::string_view effectId);

// The whole number in base 10 that the text holds, with white space around
// or not, as QString::toLongLong reads it, and with a fraction of zeros or
// not ("0.0", "25.00", as Hiero writes them); nothing when it holds none.
std::optional<qint64> wholeNumber(std::string_view text);

// Whether a <value> of the "fontstyle" parameter says italic: Final Cut Pro
// numbers its text styles 1 plain, 2 bold, 3 italic, 4 bold italic.
bool isItalicStyle(std::string_view text);

// What a generator's parameter holds, by its id: Final Cut Pro's text
// generators keep their text in "str" (Text, Outline Text, Typewriter...) or
// "s" (Crawl, Scrolling Text), Motion templates in "textInput_1",
// "textInput_2"...; "fontstyle" is the style.
struct ParameterId {
    enum class Kind { other, text, style, input };
    Kind kind = Kind::other;
    int input = -1;  // N of "textInput_N", 0 or more
};
ParameterId parameterId(std::string_view text);

}  // namespace fcp
