// Writes the benchmark inputs, the same bytes on every run:
//   kestrane-bench-generate srt CUES FILE [crlf]
//   kestrane-bench-generate vtt CUES FILE
//   kestrane-bench-generate ass CUES FILE
//   kestrane-bench-generate fcp TITLES FILE [full]
//   kestrane-bench-generate ttml CUES FILE
//   kestrane-bench-generate interop CUES FILE
//   kestrane-bench-generate smpte CUES FILE
//   kestrane-bench-generate dcp FOLDER REELS PICTURE_BYTES SOUND_BYTES
// The package's picture and sound files are sparse, so their size costs no disk.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one generator state behind every random choice in the program. It starts from the same value
// on each run, so each run with the same arguments writes the same bytes. Every call to next()
// advances it, so adding, removing or reordering a call changes everything written after that
// point.
std::uint64_t state = 0x2545F4914F6CDD1DULL;

// One xorshift step on the shared state, reduced modulo `below`. `below` must not be zero. The
// result lies in 0 to below-1; for example, next(13) gives 0 to 12.
std::uint32_t next(std::uint32_t below)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return std::uint32_t(state % below);
}

const char* const words[] = {"le",      "phare",  "s'éteint", "à",      "minuit", "personne", "ne",     "sait",
                             "pourquoi", "même",   "gardien",  "écoute", "la",     "mer",      "dit-elle", "café",
                             "crème",   "aube",   "the",      "keeper", "waits",  "for",      "light",  "over",
                             "water",   "and",    "never",    "sleeps", "déjà",   "über",     "niño",   "señor"};

// A line of 30 to 42 characters (counting bytes of the UTF-8 text), sometimes styled.
std::string line()
{
    // The target is 30 to 42 bytes, since next(13) is 0 to 12.
    const std::size_t length = 30 + next(13);
    std::string text;
    // Whole words are appended until the target is reached or passed, so the cut below always has
    // something to remove or exactly fits.
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        text += words[next(sizeof words / sizeof *words)];
    }
    // This cut counts bytes, not characters, so it can land inside a two-byte character such as
    // "é".
    text.resize(length);
    // This loop strips every trailing continuation byte, and the check below then strips the lead
    // byte left behind. As a result, a multi-byte character at the end is dropped whole even if
    // the cut had kept it complete, and the line can end up a byte or two under `length`.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();  // never cut a character in half
    if ((static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0)
        text.pop_back();
    // One line in ten is bold and one in ten is italic, wrapped in a single tag pair. The
    // converters for the other formats rely on there being at most one pair per line.
    switch (next(10)) {
    case 0: return "<b>" + text + "</b>";
    case 1: return "<i>" + text + "</i>";
    default: return text;
    }
}

// Hours wrap at 24, so the string is always 12 characters long. For example, 3723456 ms gives
// "01:02:03,456".
std::string srtTime(std::uint64_t ms)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u,%03u", unsigned(ms / 3600000 % 24), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000));
    return buffer;
}

// Each cue begins 0 to 799 ms after the previous one ends and lasts 1200 to 4199 ms, so cues never
// overlap. A CUES of zero or less writes an empty file. The function returns 1 if the file could
// not be opened or a write failed.
int srt(long cues, const char* path, bool crlf)
{
    std::ofstream out(path, std::ios::binary);
    const std::string end = crlf ? "\r\n" : "\n";
    std::uint64_t ms = 1000;
    for (long i = 1; i <= cues; ++i) {
        // The order of the next() calls here and below is the order that vtt() repeats, which is
        // what gives both files the same cues.
        const std::uint64_t in = ms + next(800);
        const std::uint64_t out_ = in + 1200 + next(3000);
        ms = out_;
        out << i << end << srtTime(in) << " --> " << srtTime(out_) << end << line() << end;
        // Half the cues get a second line.
        if (next(2))
            out << line() << end;
        out << end;
    }
    return out ? 0 : 1;
}

// An Interop time "HH:MM:SS:TTT" of a millisecond count, to the tick of 4 ms below.
std::string interopTime(std::uint64_t ms)
{
    // Hours do not wrap here. The last field counts 4 ms ticks from 0 to 249. For example, 3723456
    // ms gives "01:02:03:114", because 456 / 4 = 114.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u:%03u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000 / 4));
    return buffer;
}

// A line's text as an Interop Text holds it: SRT's <b> and <i> as Font elements.
std::string interopText(std::string text)
{
    // Only the first occurrence of each tag is replaced, which is enough because line() writes at
    // most one pair. "<b>" never matches inside "</b>", so the order of the pairs does not matter.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<b>", "<Font Weight=\"bold\">"},
                                   {"<i>", "<Font Italic=\"yes\">"}, {"</b>", "</Font>"}, {"</i>", "</Font>"}}) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// An Interop DCSubtitle document as a subtitling tool writes one: a run Font,
// cues of one or two lines with fades, some in an italic Font of their own.
int interop(long cues, const char* path)
{
    // The outer Font sets the style for the whole run and is closed after the last cue.
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DCSubtitle Version=\"1.0\">\n"
           "  <SubtitleID>cab5c268-222b-41d2-88ae-6d6999441b17</SubtitleID>\n  <MovieTitle>Bench</MovieTitle>\n"
           "  <ReelNumber>1</ReelNumber>\n  <Language>fr</Language>\n  <LoadFont Id=\"f\" URI=\"f.ttf\"/>\n"
           "  <Font Id=\"f\" Color=\"FFFFFFFF\" Effect=\"border\" EffectColor=\"FF000000\" Italic=\"no\" Size=\"42\" "
           "Script=\"normal\" Underlined=\"no\" Weight=\"normal\">\n";
    std::uint64_t ms = 1000;
    for (long i = 1; i <= cues; ++i) {
        const std::uint64_t in = ms + next(800);
        const std::uint64_t out_ = in + 1200 + next(3000);
        ms = out_;
        // One cue in eight is wrapped in its own italic Font. Half the cues have two lines.
        // smpte() draws from next() in the same order, so with the same CUES both documents hold
        // the same cues and texts.
        const bool italic = next(8) == 0, two = next(2);
        if (italic)
            out << "    <Font Italic=\"yes\">\n";
        out << "    <Subtitle SpotNumber=\"" << i << "\" TimeIn=\"" << interopTime(in) << "\" TimeOut=\""
            << interopTime(out_) << "\" FadeUpTime=\"20\" FadeDownTime=\"20\">\n";
        // The optional upper line is written first, at 14.5, above the line at 9.0.
        if (two)
            out << "      <Text VAlign=\"bottom\" VPosition=\"14.5\">" << interopText(line()) << "</Text>\n";
        out << "      <Text VAlign=\"bottom\" VPosition=\"9.0\">" << interopText(line()) << "</Text>\n    </Subtitle>\n";
        if (italic)
            out << "    </Font>\n";
    }
    out << "  </Font>\n</DCSubtitle>\n";
    return out ? 0 : 1;
}

// The value is written as given, not escaped. The only caller that passes generated text, through
// the "str" parameter, escapes it first.
void parameter(std::ofstream& out, const char* id, const char* name, const std::string& value)
{
    out << "\t\t\t\t\t\t<parameter>\n\t\t\t\t\t\t\t<parameterid>" << id << "</parameterid>\n\t\t\t\t\t\t\t<name>" << name
        << "</name>\n\t\t\t\t\t\t\t<value>" << value << "</value>\n\t\t\t\t\t\t</parameter>\n";
}

// Only <, > and & are escaped. That is enough for element content, and line() produces no quotes
// that would need escaping there.
std::string escaped(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '<') result += "&lt;";
        else if (c == '>') result += "&gt;";
        else if (c == '&') result += "&amp;";
        else result += c;
    }
    return result;
}

// A parameter with the range its value may take.
void parameterWithRange(std::ofstream& out, const char* id, const char* name, const char* low, const char* high,
                        const char* value)
{
    out << "\t\t\t\t\t\t<parameter>\n\t\t\t\t\t\t\t<parameterid>" << id << "</parameterid>\n\t\t\t\t\t\t\t<name>" << name
        << "</name>\n\t\t\t\t\t\t\t<valuemin>" << low << "</valuemin>\n\t\t\t\t\t\t\t<valuemax>" << high
        << "</valuemax>\n\t\t\t\t\t\t\t<value>" << value << "</value>\n\t\t\t\t\t\t</parameter>\n";
}

// A parameter whose value is picked from a list, numbered from 1.
void parameterWithList(std::ofstream& out, const char* id, const char* name, std::initializer_list<const char*> entries,
                       int value)
{
    // valuemax is the number of entries, and the entries are numbered 1, 2, 3 and so on. For
    // example, the Style list runs from 1 to 4.
    out << "\t\t\t\t\t\t<parameter>\n\t\t\t\t\t\t\t<parameterid>" << id << "</parameterid>\n\t\t\t\t\t\t\t<name>" << name
        << "</name>\n\t\t\t\t\t\t\t<valuemin>1</valuemin>\n\t\t\t\t\t\t\t<valuemax>" << entries.size()
        << "</valuemax>\n\t\t\t\t\t\t\t<valuelist>\n";
    int number = 0;
    for (const char* entry : entries)
        out << "\t\t\t\t\t\t\t\t<valueentry>\n\t\t\t\t\t\t\t\t\t<name>" << entry
            << "</name>\n\t\t\t\t\t\t\t\t\t<value>" << ++number << "</value>\n\t\t\t\t\t\t\t\t</valueentry>\n";
    out << "\t\t\t\t\t\t\t</valuelist>\n\t\t\t\t\t\t\t<value>" << value << "</value>\n\t\t\t\t\t\t</parameter>\n";
}

// A parameter whose value has parts, such as a colour or a point.
void parameterWithParts(std::ofstream& out, const char* id, const char* name,
                        std::initializer_list<std::pair<const char*, const char*>> parts)
{
    out << "\t\t\t\t\t\t<parameter>\n\t\t\t\t\t\t\t<parameterid>" << id << "</parameterid>\n\t\t\t\t\t\t\t<name>" << name
        << "</name>\n\t\t\t\t\t\t\t<value>\n";
    for (const auto& part : parts)
        out << "\t\t\t\t\t\t\t\t<" << part.first << ">" << part.second << "</" << part.first << ">\n";
    out << "\t\t\t\t\t\t\t</value>\n\t\t\t\t\t\t</parameter>\n";
}

// The text generator's parameters in the short form: the text and the main
// font settings, about 2.6 KB with the item around them. Its bytes stay as
// earlier runs had them, so that their times compare.
void shortParameters(std::ofstream& out, const std::string& text)
{
    parameter(out, "str", "Text", text);
    parameter(out, "fontname", "Font", "Lucida Grande");
    parameter(out, "fontsize", "Size", "36");
    // The Style list is written out by hand. Every entry carries the value 1, so these bytes stay
    // as they are.
    out << "\t\t\t\t\t\t<parameter>\n\t\t\t\t\t\t\t<parameterid>fontstyle</parameterid>\n\t\t\t\t\t\t\t<name>Style</name>\n"
           "\t\t\t\t\t\t\t<valuemin>1</valuemin>\n\t\t\t\t\t\t\t<valuemax>4</valuemax>\n\t\t\t\t\t\t\t<valuelist>\n";
    for (const char* style : {"Plain", "Bold", "Italic", "Bold/Italic"})
        out << "\t\t\t\t\t\t\t\t<valueentry>\n\t\t\t\t\t\t\t\t\t<name>" << style
            << "</name>\n\t\t\t\t\t\t\t\t\t<value>1</value>\n\t\t\t\t\t\t\t\t</valueentry>\n";
    out << "\t\t\t\t\t\t\t</valuelist>\n\t\t\t\t\t\t\t<value>1</value>\n\t\t\t\t\t\t</parameter>\n";
    parameter(out, "fontalign", "Alignment", "2");
    // The short form calls next() nowhere, while fullParameters() draws the style with next(4).
    // The two forms therefore differ in every title after the first, not just in their parameters.
    parameterWithParts(out, "fontcolor", "Font Color", {{"alpha", "255"}, {"red", "255"}, {"green", "255"}, {"blue", "255"}});
    parameter(out, "origin", "Origin", "0 0.3");
    parameter(out, "tracking", "Tracking", "1");
    parameter(out, "leading", "Leading", "0");
    parameter(out, "aspect", "Aspect", "1");
}

// Every parameter a Final Cut Pro 7 export writes for its Text generator,
// with ranges and value lists, about 3.7 KB with the item around them.
void fullParameters(std::ofstream& out, const std::string& text)
{
    parameter(out, "str", "Text", text);
    parameter(out, "fontname", "Font", "Lucida Grande");
    parameterWithRange(out, "fontsize", "Size", "0", "1000", "36");
    // A style from 1 to 4, chosen per title.
    parameterWithList(out, "fontstyle", "Style", {"Plain", "Bold", "Italic", "Bold/Italic"}, 1 + int(next(4)));
    parameterWithList(out, "fontalign", "Alignment", {"Left", "Center", "Right"}, 2);
    parameterWithParts(out, "fontcolor", "Font Color", {{"alpha", "255"}, {"red", "255"}, {"green", "255"}, {"blue", "255"}});
    parameterWithParts(out, "origin", "Origin", {{"horiz", "0"}, {"vert", "0.3"}});
    parameterWithRange(out, "fonttrack", "Tracking", "-200", "200", "1");
    parameterWithRange(out, "leading", "Leading", "-100", "100", "0");
    parameterWithRange(out, "aspect", "Aspect", "0.1", "5", "1");
    parameter(out, "autokern", "Auto Kerning", "TRUE");
    parameter(out, "subpixel", "Use Subpixel", "TRUE");
}

// Text generator items shaped like the ones Final Cut Pro exports, with the
// short or the full set of parameters.
int fcp(long titles, const char* path, bool full)
{
    // Positions are frames at a timebase of 25.
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\">\n\t<sequence id=\"bench\">\n"
           "\t\t<name>Bench</name>\n\t\t<rate>\n\t\t\t<ntsc>FALSE</ntsc>\n\t\t\t<timebase>25</timebase>\n\t\t</rate>\n"
           "\t\t<media>\n\t\t\t<video>\n\t\t\t\t<track>\n";
    long frame = 25;
    for (long i = 1; i <= titles; ++i) {
        // Each title starts 0 to 19 frames after the previous one ends and lasts 30 to 104 frames.
        const long start = frame + next(20);
        const long end = start + 30 + next(75);
        frame = end;
        std::string text = escaped(line());
        // The two lines are joined by the character reference "&#13;". It is added after escaping
        // so that its "&" stays as written.
        if (next(2))
            text += "&#13;" + escaped(line());
        // `in` is always 1370 and `out` is `in` plus the duration. For example, start 40 and end
        // 100 give out 1430.
        out << "\t\t\t\t<generatoritem id=\"Text" << i << "\">\n\t\t\t\t\t<name>Text</name>\n\t\t\t\t\t<duration>3000</duration>\n"
            << "\t\t\t\t\t<rate>\n\t\t\t\t\t\t<ntsc>FALSE</ntsc>\n\t\t\t\t\t\t<timebase>25</timebase>\n\t\t\t\t\t</rate>\n"
            << "\t\t\t\t\t<in>1370</in>\n\t\t\t\t\t<out>" << 1370 + end - start << "</out>\n\t\t\t\t\t<start>" << start
            << "</start>\n\t\t\t\t\t<end>" << end << "</end>\n\t\t\t\t\t<enabled>TRUE</enabled>\n"
            << "\t\t\t\t\t<anamorphic>FALSE</anamorphic>\n\t\t\t\t\t<alphatype>black</alphatype>\n\t\t\t\t\t<effect>\n"
            << "\t\t\t\t\t\t<name>Text</name>\n\t\t\t\t\t\t<effectid>Text</effectid>\n\t\t\t\t\t\t<effectcategory>Text</effectcategory>\n"
            << "\t\t\t\t\t\t<effecttype>generator</effecttype>\n\t\t\t\t\t\t<mediatype>video</mediatype>\n";
        if (full)
            fullParameters(out, text);
        else
            shortParameters(out, text);
        out << "\t\t\t\t\t</effect>\n\t\t\t\t\t<sourcetrack>\n\t\t\t\t\t\t<mediatype>video</mediatype>\n"
               "\t\t\t\t\t</sourcetrack>\n\t\t\t\t</generatoritem>\n";
    }
    out << "\t\t\t\t</track>\n\t\t\t</video>\n\t\t</media>\n\t</sequence>\n</xmeml>\n";
    return out ? 0 : 1;
}

// Returns false if the file could not be opened or written.
bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The temporary stream creates or empties the file and is closed at the end of its statement, so
// the file exists before truncate() extends it to `bytes`. The extended part is a hole that takes
// no disk.
bool sparse(const std::string& path, long long bytes)
{
    std::ofstream(path, std::ios::binary).flush();
    return ::truncate(path.c_str(), bytes) == 0;
}

// An Interop package of `reels` reels of 20 minutes at 24 frames a second,
// whose picture and sound track files share the given sizes.
int dcp(const std::string& folder, int reels, long long pictureBytes, long long soundBytes)
{
    ::mkdir(folder.c_str(), 0755);
    // Fixed ids for the playlist, the packing list and the asset map, so each run names the same
    // files.
    const std::string cpl = "1c5c6b1e-7f3a-4d2e-9a55-0b6f2d1e9c01", pkl = "2d6d7c2f-8a4b-4e3f-8b66-1c7a3e2fad12",
                      am = "3e7e8d3a-9b5c-4f4a-9c77-2d8b4f3abe23";
    // `kind` is 0 for the picture, 1 for the sound and 2 for the reel. The reel number fills the
    // last two digits, so every asset of every reel gets its own id.
    const auto id = [](int kind, int reel) {  // a fixed id for each file and reel
        char text[64];
        std::snprintf(text, sizeof text, "%08x-ac6d-405b-8d88-3e9c5a4bcf%02d", 0x4f8f9e4b + kind, reel);
        return std::string(text);
    };
    // One AssetMap entry: a single chunk spanning the whole file, from offset 0 for `length`
    // bytes.
    const auto chunk = [](const std::string& assetId, const std::string& path, long long length, bool packingList) {
        return "    <Asset>\n      <Id>urn:uuid:" + assetId + "</Id>\n" +
               (packingList ? "      <PackingList>true</PackingList>\n" : "") +
               "      <ChunkList>\n        <Chunk>\n          <Path>" + path +
               "</Path>\n          <VolumeIndex>1</VolumeIndex>\n          <Offset>0</Offset>\n          <Length>" +
               std::to_string(length) + "</Length>\n        </Chunk>\n      </ChunkList>\n    </Asset>\n";
    };
    // A PackingList entry. The Hash is the same fixed text for every asset.
    const auto packed = [](const std::string& assetId, long long size, const std::string& type) {
        return "    <Asset>\n      <Id>urn:uuid:" + assetId + "</Id>\n      <Hash>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</Hash>\n      <Size>" +
               std::to_string(size) + "</Size>\n      <Type>" + type + "</Type>\n    </Asset>\n";
    };
    // 28800 frames is 20 minutes at 24 frames a second (20 × 60 × 24). The picture track passes
    // its frame rate and aspect ratio through `extra`.
    const auto track = [](const char* element, const std::string& assetId, const char* extra) {
        return std::string("        <") + element + ">\n          <Id>urn:uuid:" + assetId +
               "</Id>\n          <EditRate>24 1</EditRate>\n          <IntrinsicDuration>28800</IntrinsicDuration>\n"
               "          <EntryPoint>0</EntryPoint>\n          <Duration>28800</Duration>\n" + extra + "        </" + element + ">\n";
    };
    // Each reel gets an equal share, rounded down. main() ensures `reels` is at least 1. For
    // example, 1000 picture bytes over 3 reels gives 333 bytes a reel, 999 in all.
    const long long pictureSize = pictureBytes / reels, soundSize = soundBytes / reels;
    std::string reelList, packedAssets, mappedAssets;
    bool ok = true;
    for (int reel = 1; reel <= reels; ++reel) {
        const std::string picture = id(0, reel), sound = id(1, reel), number = std::to_string(reel);
        // Because of the short-circuit, no further track file is created once one fails. The XML
        // text is still built, but nothing below is written.
        ok = ok && sparse(folder + "/picture_" + number + ".mxf", pictureSize) &&
             sparse(folder + "/sound_" + number + ".mxf", soundSize);
        // The three lists grow in reel order, and the three documents written below share them.
        reelList += "    <Reel>\n      <Id>urn:uuid:" + id(2, reel) + "</Id>\n      <AssetList>\n" +
                    track("MainPicture", picture, "          <FrameRate>24 1</FrameRate>\n          <ScreenAspectRatio>1.85</ScreenAspectRatio>\n") +
                    track("MainSound", sound, "") + "      </AssetList>\n    </Reel>\n";
        packedAssets += packed(picture, pictureSize, "application/x-smpte-mxf;asdcpKind=Picture") +
                        packed(sound, soundSize, "application/x-smpte-mxf;asdcpKind=Sound");
        mappedAssets += chunk(picture, "picture_" + number + ".mxf", pictureSize, false) +
                        chunk(sound, "sound_" + number + ".mxf", soundSize, false);
    }
    // The documents are written in order: the playlist, then the packing list, then the asset map.
    // Each is written only if everything before it succeeded. The playlist's listed size (1500)
    // and the packing list's chunk length (1200) are fixed numbers, not measured from the files.
    ok = ok &&
         writeText(folder + "/CPL_" + cpl + ".xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompositionPlaylist xmlns=\"http://www.digicine.com/PROTO-ASDCP-CPL-20040511#\">\n"
                   "  <Id>urn:uuid:" + cpl + "</Id>\n  <AnnotationText>Bench</AnnotationText>\n  <IssueDate>2026-12-14T00:00:00+00:00</IssueDate>\n"
                   "  <Issuer>bench</Issuer>\n  <Creator>bench</Creator>\n  <ContentTitleText>Bench</ContentTitleText>\n  <ContentKind>feature</ContentKind>\n"
                   "  <ContentVersion>\n    <Id>urn:uuid:6b0b0a6d-ce8f-427d-8faa-5a0e7c6deb56</Id>\n    <LabelText>Bench</LabelText>\n  </ContentVersion>\n"
                   "  <RatingList/>\n  <ReelList>\n" + reelList + "  </ReelList>\n</CompositionPlaylist>\n") &&
         writeText(folder + "/PKL_" + pkl + ".xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackingList xmlns=\"http://www.digicine.com/PROTO-ASDCP-PKL-20040311#\">\n"
                   "  <Id>urn:uuid:" + pkl + "</Id>\n  <AnnotationText>Bench</AnnotationText>\n  <IssueDate>2026-12-14T00:00:00+00:00</IssueDate>\n"
                   "  <Issuer>bench</Issuer>\n  <Creator>bench</Creator>\n  <AssetList>\n" + packedAssets +
                   packed(cpl, 1500, "text/xml;asdcpKind=CPL") + "  </AssetList>\n</PackingList>\n") &&
         writeText(folder + "/ASSETMAP",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AssetMap xmlns=\"http://www.digicine.com/PROTO-ASDCP-AM-20040311#\">\n"
                   "  <Id>urn:uuid:" + am + "</Id>\n  <Creator>bench</Creator>\n  <VolumeCount>1</VolumeCount>\n"
                   "  <IssueDate>2026-12-14T00:00:00+00:00</IssueDate>\n  <Issuer>bench</Issuer>\n  <AssetList>\n" +
                   chunk(pkl, "PKL_" + pkl + ".xml", 1200, true) + chunk(cpl, "CPL_" + cpl + ".xml", 1500, false) + mappedAssets +
                   "  </AssetList>\n</AssetMap>\n");
    // Returns 0 only if every track file and every document was written.
    return ok ? 0 : 1;
}

}  // namespace

// "HH:MM:SS.mmm", a TTML clock time; hours go past 24.
std::string clockTime(std::uint64_t ms)
{
    // Hours do not wrap and grow past two digits as needed. For example, 90000000 ms gives
    // "25:00:00.000".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%03u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000));
    return buffer;
}

// A line of line() in TTML: its <b> and <i> as spans of a referenced style.
std::string ttmlLine()
{
    std::string text = line();
    // Unlike interopText(), this replaces every occurrence of each tag.
    for (const auto& [tag, span] : {std::pair<std::string, std::string>{"<b>", "<span style=\"b\">"},
                                    {"<i>", "<span style=\"i\">"}, {"</b>", "</span>"}, {"</i>", "</span>"}})
        for (std::size_t at; (at = text.find(tag)) != std::string::npos;)
            text.replace(at, tag.size(), span);
    return text;
}

// An IMSC 1 text document: a style per tag, two regions, and one paragraph a
// cue in divisions of a hundred, one or two lines each.
int ttml(long cues, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"\n"
           "    xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"24\" xml:lang=\"fr\">\n"
           "  <head>\n    <styling>\n      <style xml:id=\"b\" tts:fontWeight=\"bold\"/>\n"
           "      <style xml:id=\"i\" tts:fontStyle=\"italic\"/>\n"
           "      <style xml:id=\"p\" tts:textAlign=\"center\" tts:color=\"white\"/>\n    </styling>\n"
           "    <layout>\n      <region xml:id=\"bottom\" tts:origin=\"10% 80%\" tts:extent=\"80% 15%\" "
           "tts:displayAlign=\"after\"/>\n      <region xml:id=\"top\" tts:origin=\"10% 5%\" tts:extent=\"80% 15%\"/>\n"
           "    </layout>\n  </head>\n  <body region=\"bottom\" style=\"p\">\n";
    // Timing follows the same rules as in srt(). Here, though, next(20) is drawn as well, so the
    // cues differ from the SRT file's.
    std::uint64_t ms = 1000;
    for (long i = 0; i < cues; ++i) {
        // A new div is opened every 100 cues, and any open one is closed first. For example, i = 0
        // only opens, and i = 100 closes the first div and opens the second.
        if (i % 100 == 0)
            out << (i ? "    </div>\n" : "") << "    <div>\n";
        const std::uint64_t in = ms + next(800);
        const std::uint64_t out_ = in + 1200 + next(3000);
        ms = out_;
        // One paragraph in twenty goes to the top region instead of the body's bottom region.
        out << "      <p begin=\"" << clockTime(in) << "\" end=\"" << clockTime(out_) << "\""
            << (next(20) == 0 ? " region=\"top\"" : "") << ">" << ttmlLine();
        if (next(2))
            out << "<br/>" << ttmlLine();
        out << "</p>\n";
    }
    out << "    </div>\n  </body>\n</tt>\n";
    return out ? 0 : 1;
}

// The SRT file's cues as WebVTT: the same lines and tags, times with a full stop.
int vtt(long cues, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "WEBVTT\n\n";
    std::uint64_t ms = 1000;
    for (long i = 1; i <= cues; ++i) {
        const std::uint64_t in = ms + next(800);
        const std::uint64_t out_ = in + 1200 + next(3000);
        ms = out_;
        std::string timing = srtTime(in) + " --> " + srtTime(out_);
        // srtTime() always gives 12 characters, so the first comma is at index 8. The second is at
        // index 25, that is 12 + 5 (" --> ") + 8. Both become full stops.
        timing[8] = timing[25] = '.';
        out << i << '\n' << timing << '\n' << line() << '\n';
        if (next(2))
            out << line() << '\n';
        out << '\n';
    }
    return out ? 0 : 1;
}

// A line with its tags as SubStation Alpha overrides: {\b1}...{\b0}.
std::string assLine()
{
    // Only the first occurrence of each tag is replaced. The overrides keep the tag's place in the
    // text.
    std::string text = line();
    for (const auto& [tag, override] : {std::pair<std::string, std::string>{"<b>", "{\\b1}"}, {"</b>", "{\\b0}"},
                                        {"<i>", "{\\i1}"}, {"</i>", "{\\i0}"}}) {
        const std::size_t at = text.find(tag);
        if (at != std::string::npos)
            text.replace(at, tag.size(), override);
    }
    return text;
}

// H:MM:SS.cc, as SubStation Alpha times are written.
std::string assTime(std::uint64_t ms)
{
    char buffer[32];
    // The last field is hundredths of a second, and hours show without padding. For example,
    // 3723456 ms gives "1:02:03.45".
    std::snprintf(buffer, sizeof buffer, "%u:%02u:%02u.%02u", unsigned(ms / 3600000 % 24), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000 / 10));
    return buffer;
}

// A v4+ script of one style, the cues as Dialogue lines, two lines parted by \N.
int ass(long cues, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,Arial,54,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,60,60,"
           "40,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    std::uint64_t ms = 1000;
    for (long i = 1; i <= cues; ++i) {
        // Every step is a multiple of 10 ms and the count starts at 1000, so each time falls
        // exactly on a hundredth and assTime() loses nothing. The ranges match srt()'s (0 to 790
        // and 1200 to 4190 ms), but the drawn numbers differ.
        const std::uint64_t in = ms + next(80) * 10;
        const std::uint64_t out_ = in + 1200 + next(300) * 10;
        ms = out_;
        out << "Dialogue: 0," << assTime(in) << ',' << assTime(out_) << ",Default,,0,0,0,," << assLine();
        if (next(2))
            out << "\\N" << assLine();
        out << '\n';
    }
    return out ? 0 : 1;
}

// An SMPTE time code "HH:MM:SS:FF" at 24 frames a second of a millisecond count, to the frame below.
std::string smpteTime(std::uint64_t ms)
{
    // Frames are rounded down. For example, 456 ms is 456 × 24 / 1000 = 10.94, which gives frame
    // 10, so 3723456 ms gives "01:02:03:10".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u:%02u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                  unsigned(ms / 1000 % 60), unsigned(ms % 1000 * 24 / 1000));
    return buffer;
}

// An SMPTE SubtitleReel document (the 2010 namespace, 24 fps) of the same
// shape as the Interop one: a run Font, cues of one or two lines with fades,
// some in an italic Font of their own.
int smpte(long cues, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\">\n"
           "  <Id>urn:uuid:f36836bf-7075-4beb-866a-39e42b76c5b0</Id>\n  <ContentTitleText>Bench</ContentTitleText>\n"
           "  <IssueDate>2026-01-01T00:00:00Z</IssueDate>\n  <ReelNumber>1</ReelNumber>\n  <Language>fr</Language>\n"
           "  <EditRate>24 1</EditRate>\n  <TimeCodeRate>24</TimeCodeRate>\n  <StartTime>00:00:00:00</StartTime>\n"
           "  <LoadFont ID=\"f\">urn:uuid:053e6746-00a2-4626-b92c-77b26498f46c</LoadFont>\n  <SubtitleList>\n"
           "  <Font ID=\"f\" Color=\"FFFFFFFF\" Effect=\"border\" EffectColor=\"FF000000\" Italic=\"no\" Size=\"42\" "
           "Script=\"normal\" Underline=\"no\" Weight=\"normal\">\n";
    std::uint64_t ms = 1000;
    for (long i = 1; i <= cues; ++i) {
        const std::uint64_t in = ms + next(800);
        const std::uint64_t out_ = in + 1200 + next(3000);
        ms = out_;
        const bool italic = next(8) == 0, two = next(2);
        if (italic)
            out << "    <Font Italic=\"yes\">\n";
        // The fades are written as time codes of 5 frames, rather than the Interop's plain
        // numbers.
        out << "    <Subtitle SpotNumber=\"" << i << "\" TimeIn=\"" << smpteTime(in) << "\" TimeOut=\"" << smpteTime(out_)
            << "\" FadeUpTime=\"00:00:00:05\" FadeDownTime=\"00:00:00:05\">\n";
        if (two)
            out << "      <Text Valign=\"bottom\" Vposition=\"14.5\">" << interopText(line()) << "</Text>\n";
        out << "      <Text Valign=\"bottom\" Vposition=\"9.0\">" << interopText(line()) << "</Text>\n    </Subtitle>\n";
        if (italic)
            out << "    </Font>\n";
    }
    out << "  </Font>\n  </SubtitleList>\n</SubtitleReel>\n";
    return out ? 0 : 1;
}

int main(int argc, char** argv)
{
    // A count that is not a number reads as 0, which gives a document with its header but no cues.
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "srt" && (argc == 4 || argc == 5))
        return srt(std::atol(argv[2]), argv[3], argc == 5);
    if (kind == "vtt" && argc == 4)
        return vtt(std::atol(argv[2]), argv[3]);
    if (kind == "ass" && argc == 4)
        return ass(std::atol(argv[2]), argv[3]);
    if (kind == "fcp" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "full")))
        return fcp(std::atol(argv[2]), argv[3], argc == 5);
    if (kind == "ttml" && argc == 4)
        return ttml(std::atol(argv[2]), argv[3]);
    if (kind == "interop" && argc == 4)
        return interop(std::atol(argv[2]), argv[3]);
    if (kind == "smpte" && argc == 4)
        return smpte(std::atol(argv[2]), argv[3]);
    // REELS must be positive, so dcp() can divide the byte counts by it.
    if (kind == "dcp" && argc == 6 && std::atoi(argv[3]) > 0)
        return dcp(argv[2], std::atoi(argv[3]), std::atoll(argv[4]), std::atoll(argv[5]));
    // Exit status 2 marks bad arguments. The generators return 1 when writing fails.
    std::fprintf(stderr, "usage: %s srt CUES FILE [crlf] | vtt CUES FILE | ass CUES FILE | fcp TITLES FILE [full] | ttml CUES FILE | interop CUES FILE | smpte CUES FILE | dcp FOLDER REELS PICTURE_BYTES SOUND_BYTES\n", argv[0]);
    return 2;
}
