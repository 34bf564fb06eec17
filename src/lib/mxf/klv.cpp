/*
 * Builds the bytes of MXF packets: hex labels, fixed-width big-endian numbers, four- or nine-byte
 * BER lengths, KLV packets, batches with a count and item size, UTF-16 text and timestamps. A
 * Primer hands out a two-byte local tag for each property label and remembers it. Each LocalSet
 * appends tag, length and value triples through that primer. Every set to be written must
 * therefore be built before the primer's pack is taken, or the pack lacks their tags.
 */
#include "mxf/klv.h"

namespace mxf {
namespace klvWriter {

QByteArray ul(const char* dotted)
{
    // Dropping the dots leaves the hex digits of four groups of eight, which become 16 bytes.
    return QByteArray::fromHex(QByteArray(dotted).replace('.', ""));
}

QByteArray bigEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    // Fills from the last byte back, so the low byte ends last; bits beyond `size` bytes are
    // dropped, e.g. 0x1234 in one byte gives 0x34.
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

QByteArray berLength(quint64 length)
{
    // 0x83 marks a long form with three length bytes, so a length of 100 is written 83 00 00 64.
    if (length <= 0xffffff)
        return '\x83' + bigEndian(length, 3);
    return '\x88' + bigEndian(length, 8);
}

QByteArray klv(const QByteArray& key, const QByteArray& value)
{
    return key + berLength(quint64(value.size())) + value;
}

QByteArray id(const QUuid& uuid)
{
    return uuid.toRfc4122();
}

QByteArray umid(const QUuid& uuid)
{
    return ul("060a2b34.01010105.01010f20.13000000") + id(uuid);
}

QByteArray text(const QString& string)
{
    QByteArray bytes;
    for (const QChar c : string)
        bytes += bigEndian(c.unicode(), 2);
    return bytes;
}

QByteArray timeStamp(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    // msec / 4 gives units of 1/250 s, 0 to 249; the year takes two bytes, every other field one.
    return bigEndian(quint64(d.year()), 2) + char(d.month()) + char(d.day()) + char(t.hour()) + char(t.minute())
           + char(t.second()) + char(t.msec() / 4);
}

QByteArray batch(const QVector<QByteArray>& items, int itemSize)
{
    QByteArray bytes = bigEndian(quint64(items.size()), 4) + bigEndian(quint64(itemSize), 4);
    for (const QByteArray& item : items)
        bytes += item;
    return bytes;
}

QByteArray idBatch(const QVector<QUuid>& uuids)
{
    QVector<QByteArray> items;
    for (const QUuid& uuid : uuids)
        items += id(uuid);
    return batch(items, 16);
}

QByteArray setKey(const char* kind)
{
    // `kind` supplies the last four bytes after the twelve common to header set keys, e.g.
    // "01012f00".
    return ul("060e2b34.02530101.0d010101") + QByteArray::fromHex(kind);
}

quint16 Primer::tagFor(const Property& property)
{
    const QByteArray label = ul(property.ul);
    // A label already in the primer keeps the tag it got first, so one property written in many
    // sets costs one entry.
    for (const auto& entry : entries)
        if (entry.second == label)
            return entry.first;
    // Dynamic tags count down from 0xffff in the order the properties are first written.
    const quint16 tag = property.tag ? property.tag : nextDynamicTag--;
    // Fixed tags are recorded too, since the pack must map every tag used in the sets.
    entries.append({tag, label});
    return tag;
}

QByteArray Primer::pack() const
{
    QVector<QByteArray> items;
    for (const auto& entry : entries)
        items += bigEndian(entry.first, 2) + entry.second;
    // Each entry is a two-byte tag and a 16-byte label, hence items of 18 bytes.
    return klv(ul("060e2b34.02050101.0d010201.01050100"), batch(items, 18));
}

LocalSet::LocalSet(Primer& primer, const QByteArray& key, const QUuid& instance) : primer(primer), key(key)
{
    // Every set starts with its InstanceUID, which also registers that tag in the primer.
    add(InstanceUID, id(instance));
}

LocalSet& LocalSet::add(const Property& property, const QByteArray& value)
{
    // Tag and length take two bytes each, ahead of the value.
    value_ += bigEndian(primer.tagFor(property), 2) + bigEndian(quint64(value.size()), 2) + value;
    return *this;
}

QByteArray LocalSet::packet() const
{
    return klv(key, value_);
}

}  // namespace klvWriter
}  // namespace mxf
