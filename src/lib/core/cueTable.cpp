/*
 * Keeps cue text lines in a packed byte form and provides the operations on cue tables. Builder
 * encodes lines into a std::string that is reused, then copies the bytes into reference-counted
 * Blocks shared on each thread. CueLines reads a line back by walking the bytes from the start to
 * it. Writer and Reader are the matching encoder and decoder, which utf8 and fromUtf8 also use.
 * The table functions reserve room, sort by start time by merging the runs already in order, and
 * find the first overlap.
 */
#include "core/cueTable.h"

#include <QAtomicInt>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <limits>

namespace core {

Line plainLine(const QString& text)
{
    Span span;
    span.text = text;
    return {span};
}

QString textOf(const Line& line)
{
    QString text;
    for (const Span& span : line)
        text += span.text;
    return text;
}

QStringList textsOf(const QVector<Line>& lines)
{
    QStringList texts;
    for (const Line& line : lines)
        texts << textOf(line);
    return texts;
}

// An empty string is appended and then filled, so that textInto can size it and write into it in
// place.
QStringList textsOf(const CueLines& lines)
{
    QStringList texts;
    for (int i = 0; i < lines.size(); ++i) {
        texts << QString();
        lines.textInto(i, texts.last());
    }
    return texts;
}

namespace {

// A span's style flags, and whether a colour follows them.
enum : uchar { italicFlag = 1, boldFlag = 2, underlinedFlag = 4, colorFlag = 8 };

// This must count exactly the bytes that Writer::text writes, because Writer is given exactly that
// much memory. U+00E9 counts 2, a surrogate pair counts 4 for its two units, and a lone surrogate
// counts 3.
int encodedSize(QStringView text)
{
    int size = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text[i].unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

// Each byte carries 7 bits: 127 takes 1 byte, 128 takes 2 and 16384 takes 3, as Writer::number
// writes them.
int numberSize(quint32 n)
{
    int size = 1;
    for (; n >= 0x80; n >>= 7)
        ++size;
    return size;
}

// Writes into memory made ready for exactly what is written.
struct Writer {
    char* p;

    void byte(uchar b) { *p++ = char(b); }

    // The low 7 bits come first, and every byte but the last has its high bit set. 300 (0x12C) is
    // written as 0xAC, 0x02.
    void number(quint32 n)
    {
        for (; n >= 0x80; n >>= 7)
            byte(uchar(n | 0x80));
        byte(uchar(n));
    }

    // UTF-8, a UTF-16 half without its other half as the three bytes of its code.
    void text(QStringView text)
    {
        for (int i = 0; i < text.size(); ++i) {
            // ASCII takes one byte. Below 0x800, a lead byte 0xC0 carries the top bits. A whole
            // surrogate pair becomes one four-byte code. Any other unit, a lone surrogate
            // included, takes three bytes. The middle and last bytes are written after the
            // branches.
            uint c = text[i].unicode();
            if (c < 0x80) {
                byte(uchar(c));
                continue;
            }
            if (c < 0x800) {
                byte(uchar(0xC0 | (c >> 6)));
            } else {
                if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    c = QChar::surrogateToUcs4(ushort(c), text[++i].unicode());
                    byte(uchar(0xF0 | (c >> 18)));
                    byte(uchar(0x80 | ((c >> 12) & 0x3F)));
                } else {
                    byte(uchar(0xE0 | (c >> 12)));
                }
                byte(uchar(0x80 | ((c >> 6) & 0x3F)));
            }
            byte(uchar(0x80 | (c & 0x3F)));
        }
    }

    void sizedText(QStringView text, int size)
    {
        number(quint32(size));
        this->text(text);
    }
};

// Reads what Writer wrote.
struct Reader {
    const uchar* p;

    quint32 number()
    {
        // The inverse of Writer::number. It has no bound and reads until it meets a byte below
        // 0x80.
        quint32 n = 0;
        for (int shift = 0;; shift += 7) {
            const uchar b = *p++;
            n |= quint32(b & 0x7F) << shift;
            if (b < 0x80)
                return n;
        }
    }

    // Appends the text of `size` bytes at `to`; returns the end of what it wrote.
    QChar* textInto(QChar* to, quint32 size)
    {
        const uchar* end = p + size;
        while (p < end) {
            // The length of each sequence comes from its lead byte alone: below 0xE0 one more byte
            // is read, below 0xF0 two and otherwise three. A four-byte code becomes a surrogate
            // pair, and a three-byte code for a lone surrogate gives back that same unit.
            const uint b = *p++;
            if (b < 0x80) {
                *to++ = QChar(ushort(b));
            } else if (b < 0xE0) {
                *to++ = QChar(ushort(((b & 0x1F) << 6) | (*p++ & 0x3F)));
            } else if (b < 0xF0) {
                const uint c = ((b & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
                p += 2;
                *to++ = QChar(ushort(c));
            } else {
                const uint c = ((b & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                p += 3;
                *to++ = QChar(QChar::highSurrogate(c));
                *to++ = QChar(QChar::lowSurrogate(c));
            }
        }
        return to;
    }

    QString text()
    {
        const quint32 size = number();
        QString text(int(size), Qt::Uninitialized);  // no more UTF-16 units than bytes
        // The string may have been made longer than needed: multi-byte characters give fewer units
        // than bytes. It is cut to what was written.
        text.truncate(int(textInto(text.data(), size) - text.constData()));
        return text;
    }

    void skip() { p += number(); }
};

}  // namespace

std::string utf8(QStringView text)
{
    // Measuring first sizes the string once, and the Writer then fills it exactly.
    std::string bytes(size_t(encodedSize(text)), '\0');
    Writer{&bytes[0]}.text(text);
    return bytes;
}

QString fromUtf8(std::string_view utf8)
{
    QString text(int(utf8.size()), Qt::Uninitialized);  // no more UTF-16 units than bytes
    Reader reader{reinterpret_cast<const uchar*>(utf8.data())};
    text.truncate(int(reader.textInto(text.data(), quint32(utf8.size())) - text.constData()));
    return text;
}

// A block that cue lines are kept in, filled one cue's lines after the other.
struct CueLines::Block {
    // The count is atomic, so copies of lines held on different threads can each take and drop
    // references.
    QAtomicInt references;
    int size;
    int used;

    // The data lies just past the header, in the same allocation that make sized for both.
    char* data() { return reinterpret_cast<char*>(this + 1); }

    // A block of `size` bytes with one reference.
    static Block* make(int size)
    {
        // The header is built in raw memory large enough for it and `size` data bytes. release
        // destroys it and frees that memory with the matching operator delete.
        return new (::operator new(sizeof(Block) + size_t(size))) Block{QAtomicInt(1), size, 0};
    }

    static void release(Block* block)
    {
        if (block && !block->references.deref()) {
            block->~Block();
            ::operator delete(block);
        }
    }
};

CueLines CueLines::Builder::lines() const
{
    // The block being filled on this thread, with a reference of its own. Each
    // holds the lines of many cues: a film's million cues take a few thousand
    // blocks instead of a million allocations.
    struct BlockInUse {
        Block* block = nullptr;
        ~BlockInUse() { Block::release(block); }
    };
    // The thread's own reference keeps a partly filled block alive between calls. It is dropped
    // when the block is replaced or when the thread ends.
    thread_local BlockInUse inUse;
    constexpr int blockSize = 64 * 1024;
    CueLines lines;
    if (bytes_.empty())
        return lines;
    const int size = int(bytes_.size());
    // Lines over 8 KiB take a block sized exactly to them, so they do not use up a shared one.
    if (size > blockSize / 8) {  // long lines take a block of their own
        lines.block_ = Block::make(size);
    } else {
        // Suppose a block has 65,000 bytes used and needs 1,000 more: that exceeds 65,536, so a
        // fresh block is made. The old block is freed only once no cue refers to it.
        if (!inUse.block || inUse.block->used + size > inUse.block->size) {
            Block::release(inUse.block);
            inUse.block = Block::make(blockSize);
        }
        lines.block_ = inUse.block;
        lines.block_->references.ref();
    }
    // Space in a block is never reused. A block lives as long as the longest-lived cue that has
    // lines in it.
    char* data = lines.block_->data() + lines.block_->used;
    lines.block_->used += size;
    std::memcpy(data, bytes_.data(), size_t(size));
    lines.data_ = data;
    return lines;
}

int CueLines::Builder::size() const
{
    qint32 count = 0;
    // The first four bytes hold the line count; an empty builder has none.
    if (!bytes_.empty())
        std::memcpy(&count, bytes_.data(), sizeof count);
    return count;
}

void CueLines::Builder::append(const Line& line)
{
    // All sizes are worked out before grow, so the string grows once per line. The text sizes are
    // kept so that each text is measured only once.
    int size = numberSize(quint32(line.size()));
    QVarLengthArray<int, 4> textSizes;
    for (const Span& span : line) {
        textSizes.append(encodedSize(span.text));
        // Each span takes a flag byte, its text size as a number, and its text. A colour adds its
        // own size number and bytes.
        size += 1 + numberSize(quint32(textSizes.last())) + textSizes.last();
        if (!span.color.isEmpty()) {
            const int colorSize = encodedSize(span.color);
            size += numberSize(quint32(colorSize)) + colorSize;
        }
    }
    Writer writer{grow(size)};
    writer.number(quint32(line.size()));
    for (int i = 0; i < line.size(); ++i) {
        const Span& span = line[i];
        writer.byte(uchar((span.italic ? italicFlag : 0) | (span.bold ? boldFlag : 0) |
                          (span.underlined ? underlinedFlag : 0) | (span.color.isEmpty() ? 0 : colorFlag)));
        if (!span.color.isEmpty())
            writer.sizedText(span.color, encodedSize(span.color));
        writer.sizedText(span.text, textSizes[i]);
    }
}

void CueLines::Builder::appendUtf8(std::string_view plainText)
{
    const auto textSize = quint32(plainText.size());
    // For "Hi" this grows the string by 3 bytes: span count 1, flags 0 and size 2. The two text
    // bytes follow.
    Writer writer{grow(1 + 1 + numberSize(textSize))};  // the text is appended, not written over zeros
    writer.number(1);
    writer.byte(0);
    writer.number(textSize);
    bytes_.append(plainText);
}

char* CueLines::Builder::grow(int lineSize)
{
    // The count at the front is rewritten on every line. The first line also makes room for the
    // four count bytes.
    const qint32 count = size() + 1;
    const size_t start = bytes_.empty() ? sizeof count : bytes_.size();
    bytes_.resize(start + size_t(lineSize));
    std::memcpy(&bytes_[0], &count, sizeof count);
    return &bytes_[start];
}

CueLines::CueLines(std::initializer_list<Line> lines)
{
    Builder builder;
    for (const Line& line : lines)
        builder.append(line);
    *this = builder.lines();
}

CueLines::CueLines(const QVector<Line>& lines)
{
    Builder builder;
    for (const Line& line : lines)
        builder.append(line);
    *this = builder.lines();
}

// A copy shares the same bytes and holds one more reference to their block.
CueLines::CueLines(const CueLines& other) : block_(other.block_), data_(other.data_)
{
    if (block_)
        block_->references.ref();
}

CueLines::CueLines(CueLines&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), data_(std::exchange(other.data_, nullptr))
{
}

CueLines& CueLines::operator=(const CueLines& other)
{
    // The temporary copy takes a reference. The move assignment swaps it in, and the temporary's
    // destructor releases the old block.
    return *this = CueLines(other);
}

CueLines& CueLines::operator=(CueLines&& other) noexcept
{
    // The old block passes to `other` and is released when `other` is destroyed.
    std::swap(block_, other.block_);
    std::swap(data_, other.data_);
    return *this;
}

CueLines::~CueLines()
{
    Block::release(block_);
}

const char* CueLines::lineAt(int i) const
{
    // The walk skips the four-byte count, then each earlier line. For each span of a line it
    // passes the flag byte, the colour if flagged, and the text, so reaching a line costs time in
    // proportion to the lines before it. lineAt(size()) points just past the last line.
    Reader reader{reinterpret_cast<const uchar*>(data_) + sizeof(qint32)};
    for (; i > 0; --i) {
        for (quint32 spans = reader.number(); spans > 0; --spans) {
            if (*reader.p++ & colorFlag)
                reader.skip();
            reader.skip();
        }
    }
    return reinterpret_cast<const char*>(reader.p);
}

Line CueLines::operator[](int i) const
{
    Reader reader{reinterpret_cast<const uchar*>(lineAt(i))};
    Line line(int(reader.number()));
    for (Span& span : line) {
        // Each span is read in the order it was written: flags, then the colour if flagged, then
        // the text.
        const uchar flags = *reader.p++;
        span.italic = flags & italicFlag;
        span.bold = flags & boldFlag;
        span.underlined = flags & underlinedFlag;
        if (flags & colorFlag)
            span.color = reader.text();
        span.text = reader.text();
    }
    return line;
}

bool CueLines::plain(int i) const
{
    Reader reader{reinterpret_cast<const uchar*>(lineAt(i))};
    for (quint32 spans = reader.number(); spans > 0; --spans) {
        // A zero flag byte means no style and no colour, so the text is skipped without being
        // decoded.
        if (*reader.p++ != 0)
            return false;
        reader.skip();
    }
    return true;
}

std::optional<CueLines::OneSpan> CueLines::oneSpan(int i) const
{
    Reader reader{reinterpret_cast<const uchar*>(lineAt(i))};
    if (reader.number() != 1)
        return std::nullopt;
    const uchar flags = *reader.p++;
    if (flags & colorFlag)
        return std::nullopt;
    const quint32 size = reader.number();
    // The view points into this object's block and is valid while the block lives.
    return OneSpan{{reinterpret_cast<const char*>(reader.p), size},
                   (flags & italicFlag) != 0,
                   (flags & boldFlag) != 0,
                   (flags & underlinedFlag) != 0};
}

void CueLines::textInto(int i, QString& text) const
{
    const auto* const start = reinterpret_cast<const uchar*>(lineAt(i));
    // No more UTF-16 units than bytes: the sizes of the line's texts bound its string.
    Reader reader{start};
    const quint32 spans = reader.number();
    // The first pass adds up the text bytes to size the string once. The second pass decodes into
    // that string. The reused string keeps its memory when it is already large enough.
    quint32 bytes = 0;
    for (quint32 span = 0; span < spans; ++span) {
        if (*reader.p++ & colorFlag)
            reader.skip();
        const quint32 size = reader.number();
        bytes += size;
        reader.p += size;
    }
    text.resize(int(bytes));
    QChar* end = text.data();
    // The decoding pass starts again after the span count.
    reader.p = start;
    reader.number();
    for (quint32 span = 0; span < spans; ++span) {
        if (*reader.p++ & colorFlag)
            reader.skip();
        end = reader.textInto(end, reader.number());
    }
    text.resize(int(end - text.constData()));
}

void CueLines::append(const Line& line)
{
    Builder builder;
    // The bytes up to the end of the last line are copied into a builder, the new line is added,
    // and the whole set is stored again. Each append copies every earlier line, and the old block
    // is released by the swap.
    if (data_)
        builder.bytes_.assign(data_, lineAt(size()));
    builder.append(line);
    *this = builder.lines();
}

void reserveFor(SubtitleTable& cues, qint64 inputBytes, int fewestBytesPerCue)
{
    // The cap is 4,194,304 cues. A 200 MB input at 24 bytes a cue would ask for about 8.3 million
    // and gets the cap.
    constexpr qint64 most = 1 << 22;
    cues.reserve(int(std::min(inputBytes / fewestBytesPerCue, most)));
}

bool sortByStart(SubtitleTable& cues)
{
    const auto earlier = [](const Cue& a, const Cue& b) { return a.TimeIn < b.TimeIn; };
    // The runs already in order, merged two by two: a file out of order is
    // mostly in order, in a few long runs, where this takes a few passes
    // where a sort from scratch takes twenty.
    QVector<int> runs{0};
    // runs holds the index where each sorted run starts. For starts 1, 2, 5, 3, 4 it becomes {0,
    // 3}; the end 5 is then appended, and one merge joins [0, 3) and [3, 5). inplace_merge is
    // stable, so cues that start together keep their order.
    for (auto it = cues.begin(); (it = std::is_sorted_until(it, cues.end(), earlier)) != cues.end();)
        runs.append(int(it - cues.begin()));
    if (runs.size() == 1)
        return false;
    runs.append(cues.size());
    while (runs.size() > 2) {
        QVector<int> merged;
        for (int i = 0; i + 2 < runs.size(); i += 2) {
            std::inplace_merge(cues.begin() + runs[i], cues.begin() + runs[i + 1], cues.begin() + runs[i + 2], earlier);
            merged.append(runs[i]);
        }
        // The boundaries are one more than the runs. With boundaries {0, a, b, n}, one merge
        // covers [0, b), and b is kept so that [b, n) joins the next pass.
        if (runs.size() % 2 == 0)  // an odd number of runs: the last waits for the next pass
            merged.append(runs[runs.size() - 2]);
        merged.append(cues.size());
        runs = merged;
    }
    return true;
}

int firstOverlap(const SubtitleTable& cues)
{
    // The latest end of all earlier cues is tracked, so the first cue always passes. A cue that
    // starts exactly when another ends does not overlap it.
    qint64 latestEnd = std::numeric_limits<qint64>::min();
    for (int i = 0; i < cues.size(); ++i) {
        if (cues[i].TimeIn < latestEnd)
            return i;
        latestEnd = std::max(latestEnd, cues[i].TimeOut);
    }
    return -1;
}

bool LineLook::operator==(const LineLook& other) const
{
    return vAlign == other.vAlign && vPosition == other.vPosition && hAlign == other.hAlign &&
           hPosition == other.hPosition && direction == other.direction && size == other.size &&
           color == other.color && effect == other.effect && effectColor == other.effectColor &&
           script == other.script;
}

bool CueLook::operator==(const CueLook& other) const
{
    // Cues share a look only when every line's look and both fades match.
    return lines == other.lines && fadeUp == other.fadeUp && fadeDown == other.fadeDown;
}

}  // namespace core
