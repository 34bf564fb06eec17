/*
 * Turns bytes into text for the named encodings of the table below, and matches user-given names
 * to its entries. encodingNamed folds a name and its aliases to lower-case letters and digits and
 * returns the first entry that matches. toText sends bytes through converted, which picks one of
 * three paths: ICU by the entry's name when it has no iconv converter, a direct unit-by-unit copy
 * for UTF-16, and iconv for the rest. Each path returns a Converted whose cutOff flag tells
 * whether the bytes stopped inside a character, and isSingleByte relies on that flag.
 */
#include "core/encodings.h"

#include "core/report.h"

#include <QScopeGuard>
#include <QSysInfo>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace core {

namespace {

// The names are those Qt 5 listed, and those uchardet gives that Qt 5 also
// read (x-mac-cyrillic, ISO-8859-16), or read as Windows-1252 as it knew no
// converter for them (EUC-TW, ISO-8859-11, VISCII, UHC). Where Qt 5 read a
// vendor's variant (Shift_JIS as Windows' code page 932, Big5 as 950, TIS-620
// as 874), so does the converter.
const Encoding encodings[] = {
    {"Adobe-Standard-Encoding", "ibm-1276_P100-1995 ibm-1276 csAdobeStandardEncoding", nullptr},
    {"Big5", "windows-950-2000 csBig5 windows-950 x-windows-950 x-big5 ms950", "CP950"},
    {"Big5-HKSCS", "ibm-1375_P100-2008 ibm-1375 big5hk HKSCS-BIG5", "BIG5-HKSCS"},
    {"BOCU-1", "csBOCU-1 ibm-1214 ibm-1215", nullptr},
    {"CESU-8", "ibm-9400", nullptr},
    {"cp851", "ibm-851_P100-1995 ibm-851 IBM851 851 csPC851", "IBM851"},
    {"EUC-JP", "euc-jp-2007 Extended_UNIX_Code_Packed_Format_for_Japanese csEUCPkdFmtJapanese X-EUC-JP eucjis "
               "ujis", "EUC-JP"},
    {"EUC-TW", "", "EUC-TW"},
    {"GB18030", "gb18030 ibm-1392 windows-54936", "GB18030"},
    {"GBK", "windows-936-2000 CP936 MS936 windows-936", "CP936"},
    {"hp-roman8", "ibm-1051_P100-1995 ibm-1051 roman8 r8 csHPRoman8 x-roman8", "HP-ROMAN8"},
    {"HZ-GB-2312", "HZ", nullptr},
    {"IBM-Thai", "ibm-838_P100-1995 ibm-838 IBM838 csIBMThai cp838 838 ibm-9030", nullptr},
    {"IBM00858", "ibm-858_P100-1997 ibm-858 CCSID00858 CP00858 PC-Multilingual-850+euro cp858 windows-858", "IBM858"},
    {"IBM01140", "ibm-1140_P100-1997 ibm-1140 CCSID01140 CP01140 cp1140 ebcdic-us-37+euro", "IBM1140"},
    {"IBM01141", "ibm-1141_P100-1997 ibm-1141 CCSID01141 CP01141 cp1141 ebcdic-de-273+euro", "IBM1141"},
    {"IBM01142", "ibm-1142_P100-1997 ibm-1142 CCSID01142 CP01142 cp1142 ebcdic-dk-277+euro ebcdic-no-277+euro", "IBM1142"},
    {"IBM01143", "ibm-1143_P100-1997 ibm-1143 CCSID01143 CP01143 cp1143 ebcdic-fi-278+euro ebcdic-se-278+euro", "IBM1143"},
    {"IBM01144", "ibm-1144_P100-1997 ibm-1144 CCSID01144 CP01144 cp1144 ebcdic-it-280+euro", "IBM1144"},
    {"IBM01145", "ibm-1145_P100-1997 ibm-1145 CCSID01145 CP01145 cp1145 ebcdic-es-284+euro", "IBM1145"},
    {"IBM01146", "ibm-1146_P100-1997 ibm-1146 CCSID01146 CP01146 cp1146 ebcdic-gb-285+euro", "IBM1146"},
    {"IBM01147", "ibm-1147_P100-1997 ibm-1147 CCSID01147 CP01147 cp1147 ebcdic-fr-297+euro", "IBM1147"},
    {"IBM01148", "ibm-1148_P100-1997 ibm-1148 CCSID01148 CP01148 cp1148 ebcdic-international-500+euro", "IBM1148"},
    {"IBM01149", "ibm-1149_P100-1997 ibm-1149 CCSID01149 CP01149 cp1149 ebcdic-is-871+euro", "IBM1149"},
    {"IBM037", "ibm-37_P100-1995 ibm-37 ibm-037 ebcdic-cp-us ebcdic-cp-ca ebcdic-cp-wt ebcdic-cp-nl csIBM037 "
               "cp037 037 cpibm37 cp37", "IBM037"},
    {"IBM1026", "ibm-1026_P100-1995 ibm-1026 CP1026 csIBM1026 1026", "IBM1026"},
    {"IBM1047", "ibm-1047_P100-1995 ibm-1047 cp1047 1047", "IBM1047"},
    {"IBM273", "ibm-273_P100-1995 ibm-273 CP273 csIBM273 ebcdic-de 273", "IBM273"},
    {"IBM277", "ibm-277_P100-1995 ibm-277 cp277 EBCDIC-CP-DK EBCDIC-CP-NO csIBM277 ebcdic-dk 277", "IBM277"},
    {"IBM278", "ibm-278_P100-1995 ibm-278 cp278 ebcdic-cp-fi ebcdic-cp-se csIBM278 ebcdic-sv 278", "IBM278"},
    {"IBM280", "ibm-280_P100-1995 ibm-280 CP280 ebcdic-cp-it csIBM280 280", "IBM280"},
    {"IBM284", "ibm-284_P100-1995 ibm-284 CP284 ebcdic-cp-es csIBM284 cpibm284 284", "IBM284"},
    {"IBM285", "ibm-285_P100-1995 ibm-285 CP285 ebcdic-cp-gb csIBM285 cpibm285 ebcdic-gb 285", "IBM285"},
    {"IBM290", "ibm-290_P100-1995 ibm-290 cp290 EBCDIC-JP-kana csIBM290", "IBM290"},
    {"IBM297", "ibm-297_P100-1995 ibm-297 cp297 ebcdic-cp-fr csIBM297 cpibm297 297", "IBM297"},
    {"IBM420", "ibm-420_X120-1999 ibm-420 cp420 ebcdic-cp-ar1 csIBM420 420", "IBM420"},
    {"IBM424", "ibm-424_P100-1995 ibm-424 cp424 ebcdic-cp-he csIBM424 424", "IBM424"},
    {"IBM437", "ibm-437_P100-1995 ibm-437 cp437 437 csPC8CodePage437 windows-437", "IBM437"},
    {"IBM500", "ibm-500_P100-1995 ibm-500 CP500 ebcdic-cp-be csIBM500 ebcdic-cp-ch 500", "IBM500"},
    {"IBM775", "ibm-775_P100-1996 ibm-775 cp775 csPC775Baltic windows-775 775", "IBM775"},
    {"IBM850", "ibm-850_P100-1995 ibm-850 cp850 850 csPC850Multilingual windows-850", "IBM850"},
    {"IBM852", "ibm-852_P100-1995 ibm-852 cp852 852 csPCp852 windows-852", "IBM852"},
    {"IBM855", "ibm-855_P100-1995 ibm-855 cp855 855 csIBM855 csPCp855 windows-855", "IBM855"},
    {"IBM857", "ibm-857_P100-1995 ibm-857 cp857 857 csIBM857 windows-857", "IBM857"},
    {"IBM860", "ibm-860_P100-1995 ibm-860 cp860 860 csIBM860", "IBM860"},
    {"IBM861", "ibm-861_P100-1995 ibm-861 cp861 861 cp-is csIBM861 windows-861", "IBM861"},
    {"IBM862", "ibm-862_P100-1995 ibm-862 cp862 862 csPC862LatinHebrew DOS-862 windows-862", "IBM862"},
    {"IBM863", "ibm-863_P100-1995 ibm-863 cp863 863 csIBM863", "IBM863"},
    {"IBM864", "ibm-864_X110-1999 ibm-864 cp864 csIBM864", "IBM864"},
    {"IBM865", "ibm-865_P100-1995 ibm-865 cp865 865 csIBM865", "IBM865"},
    {"IBM866", "ibm-866_P100-1995 ibm-866 cp866 866 csIBM866 windows-866", "IBM866"},
    {"IBM868", "ibm-868_P100-1995 ibm-868 CP868 868 csIBM868 cp-ar", "IBM868"},
    {"IBM869", "ibm-869_P100-1995 ibm-869 cp869 869 cp-gr csIBM869 windows-869", "IBM869"},
    {"IBM870", "ibm-870_P100-1995 ibm-870 CP870 ebcdic-cp-roece ebcdic-cp-yu csIBM870", "IBM870"},
    {"IBM871", "ibm-871_P100-1995 ibm-871 ebcdic-cp-is csIBM871 CP871 ebcdic-is 871", "IBM871"},
    {"IBM918", "ibm-918_P100-1995 ibm-918 CP918 ebcdic-cp-ar2 csIBM918", "IBM918"},
    {"ISO-2022-CN", "ISO_2022,locale=zh,version=0 csISO2022CN x-ISO-2022-CN-GB", "ISO-2022-CN"},
    {"ISO-2022-CN-EXT", "ISO_2022,locale=zh,version=1", "ISO-2022-CN-EXT"},
    {"ISO-2022-JP", "ISO_2022,locale=ja,version=0 csISO2022JP x-windows-iso2022jp x-windows-50220", "ISO-2022-JP"},
    {"ISO-2022-JP-1", "ISO_2022,locale=ja,version=1 JIS_Encoding csJISEncoding ibm-5054 JIS x-windows-50221", "ISO-2022-JP-2"},
    {"ISO-2022-JP-2", "ISO_2022,locale=ja,version=2 csISO2022JP2", "ISO-2022-JP-2"},
    {"ISO-2022-KR", "ISO_2022,locale=ko,version=0 csISO2022KR", "ISO-2022-KR"},
    {"ISO-8859-1", "latin1 CP819 IBM819 iso-ir-100 csISOLatin1", "ISO-8859-1"},
    {"ISO-8859-10", "iso-8859_10-1998 iso-ir-157 l6 ISO_8859-10:1992 csISOLatin6 latin6", "ISO-8859-10"},
    {"ISO-8859-11", "", "ISO-8859-11"},
    {"ISO-8859-13", "ibm-921_P100-1995 ibm-921 8859_13 windows-28603 cp921 921 x-IBM921", "ISO-8859-13"},
    {"ISO-8859-14", "iso-8859_14-1998 iso-ir-199 ISO_8859-14:1998 latin8 iso-celtic l8", "ISO-8859-14"},
    {"ISO-8859-15", "ibm-923_P100-1998 ibm-923 Latin-9 l9 8859_15 latin0 csisolatin0 csisolatin9 "
                    "iso8859_15_fdis cp923 923 windows-28605", "ISO-8859-15"},
    {"ISO-8859-16", "", "ISO-8859-16"},
    {"ISO-8859-2", "ibm-912_P100-1995 ibm-912 ISO_8859-2:1987 latin2 csISOLatin2 iso-ir-101 l2 8859_2 cp912 912 "
                   "windows-28592", "ISO-8859-2"},
    {"ISO-8859-3", "ibm-913_P100-2000 ibm-913 ISO_8859-3:1988 latin3 csISOLatin3 iso-ir-109 l3 8859_3 cp913 913 "
                   "windows-28593", "ISO-8859-3"},
    {"ISO-8859-4", "ibm-914_P100-1995 ibm-914 latin4 csISOLatin4 iso-ir-110 ISO_8859-4:1988 l4 8859_4 cp914 914 "
                   "windows-28594", "ISO-8859-4"},
    {"ISO-8859-5", "ibm-915_P100-1995 ibm-915 cyrillic csISOLatinCyrillic iso-ir-144 ISO_8859-5:1988 8859_5 "
                   "cp915 915 windows-28595", "ISO-8859-5"},
    {"ISO-8859-6", "ibm-1089_P100-1995 ibm-1089 arabic csISOLatinArabic iso-ir-127 ISO_8859-6:1987 ECMA-114 "
                   "ASMO-708 8859_6 cp1089 1089 windows-28596 ISO-8859-6-I ISO-8859-6-E x-ISO-8859-6S", "ISO-8859-6"},
    {"ISO-8859-7", "ibm-9005_X110-2007 ibm-9005 8859_7 greek greek8 ELOT_928 ECMA-118 csISOLatinGreek "
                   "iso-ir-126 ISO_8859-7:1987 windows-28597 sun_eu_greek", "ISO-8859-7"},
    {"ISO-8859-8", "ibm-5012_P100-1999 ibm-5012 hebrew csISOLatinHebrew iso-ir-138 ISO_8859-8:1988 ISO-8859-8-I "
                   "ISO-8859-8-E 8859_8 windows-28598 hebrew8", "ISO-8859-8"},
    {"ISO-8859-9", "ibm-920_P100-1995 ibm-920 latin5 csISOLatin5 iso-ir-148 ISO_8859-9:1989 l5 8859_9 cp920 920 "
                   "windows-28599 ECMA-128 turkish8 turkish", "ISO-8859-9"},
    {"KOI8-R", "ibm-878_P100-1996 ibm-878 koi8 csKOI8R windows-20866 cp878", "KOI8-R"},
    {"KOI8-U", "ibm-1168_P100-2002 ibm-1168 windows-21866", "KOI8-U"},
    {"macintosh", "macos-0_2-10.2 mac csMacintosh windows-10000 macroman x-macroman", "MACINTOSH"},
    {"SCSU", "ibm-1212 ibm-1213", nullptr},
    {"Shift_JIS", "ibm-943_P15A-2003 ibm-943 MS_Kanji csShiftJIS windows-31j csWindows31J x-sjis x-ms-cp932 "
                  "cp932 windows-932 cp943c IBM-943C ms932 pck sjis ibm-943_VSUB_VPUA x-MS932_0213 "
                  "x-JISAutoDetect", "CP932"},
    {"TIS-620", "windows-874-2000 windows-874 MS874 x-windows-874", "CP874"},
    {"TSCII", "", "TSCII"},
    {"US-ASCII", "ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ISO_646.irv:1991 iso_646.irv:1983 ISO646-US us csASCII "
                 "iso-ir-6 cp367 ascii7 646 windows-20127 ibm-367 IBM367", "US-ASCII"},
    {"UTF-16", "", "UTF-16"},
    {"UTF-16BE", "", "UTF-16BE"},
    {"UTF-16LE", "", "UTF-16LE"},
    {"UTF-32", "", "UTF-32"},
    {"UTF-32BE", "", "UTF-32BE"},
    {"UTF-32LE", "", "UTF-32LE"},
    {"UTF-7", "windows-65000 unicode-1-1-utf-7 unicode-2-0-utf-7", "UTF-7"},
    {"UTF-8", "", "UTF-8"},
    {"VISCII", "", "VISCII"},
    {"windows-1250", "ibm-5346_P100-1998 ibm-5346 cp1250", "CP1250"},
    {"windows-1251", "ibm-5347_P100-1998 ibm-5347 cp1251 ANSI1251", "CP1251"},
    {"windows-1252", "ibm-5348_P100-1997 ibm-5348 cp1252", "CP1252"},
    {"windows-1253", "ibm-5349_P100-1998 ibm-5349 cp1253", "CP1253"},
    {"windows-1254", "ibm-5350_P100-1998 ibm-5350 cp1254", "CP1254"},
    {"windows-1255", "ibm-9447_P100-2002 ibm-9447 cp1255", "CP1255"},
    {"windows-1256", "ibm-9448_X100-2005 ibm-9448 cp1256 x-windows-1256S", "CP1256"},
    {"windows-1257", "ibm-9449_P100-2002 ibm-9449 cp1257", "CP1257"},
    {"windows-1258", "ibm-5354_P100-1998 ibm-5354 cp1258", "CP1258"},
    {"windows-949", "windows-949-2000 KS_C_5601-1987 KS_C_5601-1989 KSC_5601 csKSC56011987 korean iso-ir-149 "
                    "ms949 x-KSC5601 EUC-KR UHC", "CP949"},
    {"x-mac-centraleurroman", "MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE"},
    {"x-mac-cyrillic", "MAC-CYRILLIC", "MAC-CYRILLIC"},
};

// The letters and digits of a name, lower case.
QString folded(const QString& name)
{
    // Case, spaces and punctuation drop out, so "utf8", "UTF-8" and "Utf_8" all fold to "utf8",
    // and "ISO-8859-1" and "iso8859_1" both fold to "iso88591".
    QString letters;
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            letters += c.toLower();
    return letters;
}

// The result of any of the three conversion paths; toText keeps only the text, while isSingleByte
// reads cutOff as well.
struct Converted {
    QString text;
    bool cutOff = false;  // the bytes end inside a character
};

// What a byte reads as that begins no character: U+FFFD, but in Windows'
// code pages (iconv's CP1252, CP932...) a byte from 0x80 to 0x9F that the
// page leaves undefined is the C1 control of its number, as Windows and Qt 5
// read it, and the reader refuses it by its line.
QChar undefined(const char* converter, uchar byte, bool cutOff)
{
    // Only iconv names that begin with "CP" count as Windows pages, so "IBM437" or "ISO-8859-1"
    // give U+FFFD. If a page leaves 0x9D undefined, such a byte reads as U+009D, but as U+FFFD
    // when it is the cut-off tail.
    const bool windows = std::strncmp(converter, "CP", 2) == 0;
    return windows && !cutOff && byte >= 0x80 && byte <= 0x9F ? QChar(byte) : QChar(QChar::ReplacementCharacter);
}

// UTF-16 in the machine's byte order, as QString holds it.
const char* const nativeUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

Converted byIconv(const char* converter, const char* bytes, int size)
{
    // iconv_open takes the target first, so the output is UTF-16 in native order and can be
    // written straight into the QString's storage.
    const iconv_t descriptor = iconv_open(nativeUtf16, converter);
    if (descriptor == iconv_t(-1))
        core::fail(QStringLiteral("cannot read the encoding %1: %2").arg(QString::fromLatin1(converter),
                                                                         QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every return once it is open.
    const auto close = qScopeGuard([descriptor] { iconv_close(descriptor); });
    Converted result;
    QString& text = result.text;
    // Sized in QChar units, one per input byte plus 16 spare, which suits single-byte pages;
    // `written` counts bytes, so byte capacity is twice text.size().
    text.resize(size + 16);
    auto* in = const_cast<char*>(bytes);
    auto left = size_t(size);
    size_t written = 0;  // bytes of `text`
    // Doubles the text only when fewer than `needed` bytes remain; with text.size() 100 and
    // written 198, room(2) leaves it alone, while written 199 would double it to 200 units.
    const auto room = [&](size_t needed) {
        if (size_t(text.size()) * 2 - written < needed)
            text.resize(text.size() * 2);
    };
    // Null input at the end flushes what a stateful converter holds back
    // (Windows-1258 a letter until it knows no accent follows).
    for (bool flushed = false; !flushed;) {
        // Recomputed on each pass because a resize may move the buffer.
        char* out = reinterpret_cast<char*>(text.data()) + written;
        size_t outLeft = size_t(text.size()) * 2 - written;
        // With no input left this pass calls iconv with a null input, which empties a stateful
        // converter's held-back output; if that succeeds the loop ends.
        flushed = left == 0;
        const size_t done = iconv(descriptor, flushed ? nullptr : &in, &left, &out, &outLeft);
        written = size_t(out - reinterpret_cast<char*>(text.data()));
        // A successful pass with input consumes all of it and leaves `left` at 0, so the next pass
        // is the flush pass; a flush failure other than E2BIG also ends the loop.
        if (done != size_t(-1) || (flushed && errno != E2BIG))
            continue;
        // The flush, or the conversion, is retried after the buffer grows or a byte is skipped.
        flushed = false;
        // Output is full: `in` and `left` already point past what was converted, so doubling the
        // buffer and looping resumes at that place.
        if (errno == E2BIG) {
            room(size_t(text.size()) * 2);
            continue;
        }
        // EILSEQ: a byte that begins no character; EINVAL: the bytes end inside one.
        result.cutOff = errno == EINVAL;
        room(2);
        // Indexing by written / 2 turns the byte count into a QChar index, and room(2) has made
        // space for that unit.
        text[int(written / 2)] = undefined(converter, uchar(*in), result.cutOff);
        written += 2;
        if (result.cutOff)
            left = 0;
        else
            ++in, --left;
    }
    // Cuts the spare capacity so the text holds only the units that were written.
    text.truncate(int(written / 2));
    return result;
}

// ICU, for the encodings glibc has no converter for; none of them gives more
// than two UTF-16 units for a byte.
Converted byIcu(const char* name, const char* bytes, int size)
{
    // ICU's converter is opened by the table's own name, since the entries on this path have no
    // iconv converter.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* const converter = ucnv_open(name, &status);
    if (U_FAILURE(status))
        core::fail(QStringLiteral("cannot read the encoding %1: %2").arg(QString::fromLatin1(name),
                                                                         QString::fromLatin1(u_errorName(status))));
    const auto close = qScopeGuard([converter] { ucnv_close(converter); });
    Converted result;
    // Two units per byte plus two spare, which holds by the bound stated above.
    result.text.resize(2 * size + 2);
    auto* const begin = reinterpret_cast<UChar*>(result.text.data());
    UChar* out = begin;
    const char* in = bytes;
    // flush is false, so a partial character at the end stays pending in the converter rather than
    // being replaced.
    ucnv_toUnicode(converter, &out, begin + result.text.size(), &in, bytes + size, nullptr, false, &status);
    // Any pending bytes mean the input stopped inside a character.
    result.cutOff = ucnv_toUCountPending(converter, &status) > 0;
    // This second call, with flush true, emits whatever ICU substitutes for the pending bytes.
    ucnv_toUnicode(converter, &out, begin + result.text.size(), &in, bytes + size, nullptr, true, &status);
    result.text.truncate(int(out - begin));
    return result;
}

// UTF-16 and UTF-32 without a byte-order mark are read little-endian, as
// Windows writes them and as Qt read them; iconv would take big-endian.
const char* converterFor(const Encoding& encoding, const char* bytes, int size)
{
    // The size check keeps a short input from being read past its end.
    const auto starts = [&](const char* mark, int length) { return size >= length && std::memcmp(bytes, mark, size_t(length)) == 0; };
    const QLatin1String converter(encoding.converter);
    // For example, "UTF-16" bytes 41 00 with no mark are read as UTF-16LE and give "A"; with a
    // mark the name stays "UTF-16" and the mark decides the order.
    if (converter == QLatin1String("UTF-16") && !starts("\xFF\xFE", 2) && !starts("\xFE\xFF", 2))
        return "UTF-16LE";
    // Unmarked UTF-32 becomes UTF-32LE and goes on to iconv; marked UTF-32 stays "UTF-32" for
    // iconv to read.
    if (converter == QLatin1String("UTF-32") && !starts("\xFF\xFE\0\0", 4) && !starts("\0\0\xFE\xFF", 4))
        return "UTF-32LE";
    return encoding.converter;
}

// UTF-16 is copied unit by unit, so that a lone half stays in the text and
// the reader refuses it naming its line; iconv would hide it as U+FFFD.
Converted fromUtf16(bool bigEndian, const char* bytes, int size)
{
    // The text is size / 2 units; with 5 bytes that is two units plus U+FFFD for the odd byte, and
    // cutOff is set.
    Converted result;
    result.text.resize(size / 2);
    const auto* units = reinterpret_cast<const uchar*>(bytes);
    // A byte-order mark is copied as U+FEFF like any other unit; toText drops it afterwards.
    for (int i = 0; i < size / 2; ++i)
        result.text[i] = QChar(bigEndian ? qFromBigEndian<quint16>(units + 2 * i) : qFromLittleEndian<quint16>(units + 2 * i));
    result.cutOff = size % 2 != 0;
    if (result.cutOff)
        result.text += QChar(QChar::ReplacementCharacter);
    return result;
}

// Every conversion goes through here: entries without a converter go to ICU, UTF-16 forms are
// copied unit by unit, and the rest go to iconv.
Converted converted(const Encoding& encoding, const char* bytes, int size)
{
    if (!encoding.converter)
        return byIcu(encoding.name, bytes, size);
    // converterFor returns either a literal or the entry's own null-terminated string, so
    // converter.data() can go to iconv as a C string.
    const QLatin1String converter(converterFor(encoding, bytes, size));
    if (converter == QLatin1String("UTF-16LE"))
        return fromUtf16(false, bytes, size);
    // "UTF-16" arrives here only when a mark is present, so there are at least two bytes and
    // bytes[0] can be read: FE means big-endian and FF means little-endian.
    if (converter == QLatin1String("UTF-16BE") || converter == QLatin1String("UTF-16"))
        return fromUtf16(converter == QLatin1String("UTF-16BE") || uchar(bytes[0]) == 0xFE, bytes, size);
    return byIconv(converter.data(), bytes, size);
}

}  // namespace

const Encoding* encodingNamed(const QString& name)
{
    // A name that folds to nothing, such as "" or "--", matches no entry.
    const QString wanted = folded(name);
    if (wanted.isEmpty())
        return nullptr;
    // A linear search that folds each name and alias again on every call; the first entry in table
    // order wins.
    for (const Encoding& encoding : encodings) {
        if (folded(QLatin1String(encoding.name)) == wanted)
            return &encoding;
        // An empty alias list splits to one empty string, which folds to "" and never equals a
        // non-empty wanted name.
        for (const QString& alias : QString::fromLatin1(encoding.aliases).split(QLatin1Char(' ')))
            if (folded(alias) == wanted)
                return &encoding;
    }
    return nullptr;
}

bool knownEncoding(const QString& name)
{
    return encodingNamed(name) != nullptr;
}

QString nameOf(const Encoding& encoding)
{
    // "windows-1252" becomes "Windows-1252" for warnings, and every other name is returned
    // unchanged.
    QString name = QString::fromLatin1(encoding.name);
    if (name.startsWith(QLatin1String("windows-")))
        name[0] = QLatin1Char('W');
    return name;
}

QString toText(const Encoding& encoding, const char* bytes, int size)
{
    // The cutOff flag is dropped here, and one leading U+FEFF is removed whichever path produced
    // it.
    QString text = converted(encoding, bytes, size).text;
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}

bool isSingleByte(const Encoding& encoding)
{
    // Converts each of the 128 high bytes on its own, opening a new converter each time; the
    // encoding counts as single-byte only if each byte gives exactly one unit and none is cut off.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = char(byte);
        const Converted one = converted(encoding, &c, 1);
        // A lead byte of a multibyte encoding is cut off, and UTF-16's single odd byte is too; a
        // byte that the converter reads as U+FFFD or as a C1 control still counts as one unit.
        if (one.cutOff || one.text.size() != 1)
            return false;
    }
    return true;
}

QStringList encodingNames()
{
    // One string per entry, holding the name followed by its space-separated aliases, or just the
    // name when there are none, sorted without regard to case.
    QStringList names;
    for (const Encoding& encoding : encodings)
        names << (*encoding.aliases ? QStringLiteral("%1 %2").arg(QLatin1String(encoding.name), QLatin1String(encoding.aliases))
                                    : QString::fromLatin1(encoding.name));
    names.sort(Qt::CaseInsensitive);
    return names;
}

}  // namespace core
