#pragma once

// Bytes of MXF files: big-endian numbers, labels, BER lengths, KLV packets,
// batches, and local sets whose tags a primer pack maps to property labels.

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QUuid>
#include <QVector>

namespace mxf {
namespace klvWriter {

// ---- Bytes: big-endian numbers, labels and KLV packets ----

// A 16-byte key or label written as four dotted groups of hex digits.
inline QByteArray ul(const char* dotted)
{
    return QByteArray::fromHex(QByteArray(dotted).replace('.', ""));
}

inline QByteArray bigEndian(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xff);
    return bytes;
}

// Lengths take four bytes (0x83 and three); only a value past 16 MB needs nine.
inline QByteArray berLength(quint64 length)
{
    if (length <= 0xffffff)
        return '\x83' + bigEndian(length, 3);
    return '\x88' + bigEndian(length, 8);
}

inline QByteArray klv(const QByteArray& key, const QByteArray& value)
{
    return key + berLength(quint64(value.size())) + value;
}

inline QByteArray id(const QUuid& uuid)
{
    return uuid.toRfc4122();
}

// A basic UMID (ST 330) whose material number is `uuid`, in the byte order of the UUID.
inline QByteArray umid(const QUuid& uuid)
{
    return ul("060a2b34.01010105.01010f20.13000000") + id(uuid);
}

inline QByteArray text(const QString& string)
{
    QByteArray bytes;
    for (const QChar c : string)
        bytes += bigEndian(c.unicode(), 2);
    return bytes;
}

// Year, month, day, hour, minute, second and 1/250 s, in UTC.
inline QByteArray timeStamp(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return bigEndian(quint64(d.year()), 2) + char(d.month()) + char(d.day()) + char(t.hour()) + char(t.minute())
           + char(t.second()) + char(t.msec() / 4);
}

// A batch: count, item size, then the items.
inline QByteArray batch(const QVector<QByteArray>& items, int itemSize)
{
    QByteArray bytes = bigEndian(quint64(items.size()), 4) + bigEndian(quint64(itemSize), 4);
    for (const QByteArray& item : items)
        bytes += item;
    return bytes;
}

inline QByteArray idBatch(const QVector<QUuid>& uuids)
{
    QVector<QByteArray> items;
    for (const QUuid& uuid : uuids)
        items += id(uuid);
    return batch(items, 16);
}

// ---- Local sets and the primer that maps their tags to property labels ----

struct Property {
    quint16 tag;  // 0: a dynamic tag, given by the primer
    const char* ul;
};

class Primer {
public:
    quint16 tagFor(const Property& property)
    {
        const QByteArray label = ul(property.ul);
        for (const auto& entry : entries)
            if (entry.second == label)
                return entry.first;
        // Dynamic tags count down from 0xffff in the order the properties are first written.
        const quint16 tag = property.tag ? property.tag : nextDynamicTag--;
        entries.append({tag, label});
        return tag;
    }

    QByteArray pack() const
    {
        QVector<QByteArray> items;
        for (const auto& entry : entries)
            items += bigEndian(entry.first, 2) + entry.second;
        return klv(ul("060e2b34.02050101.0d010201.01050100"), batch(items, 18));
    }

private:
    QVector<QPair<quint16, QByteArray>> entries;
    quint16 nextDynamicTag = 0xffff;
};

const Property InstanceUID{0x3c0a, "060e2b34.01010101.01011502.00000000"};

// The key of a header metadata set, from the last of its four groups.
inline QByteArray setKey(const char* kind)
{
    return ul("060e2b34.02530101.0d010101") + QByteArray::fromHex(kind);
}

class LocalSet {
public:
    LocalSet(Primer& primer, const QByteArray& key, const QUuid& instance) : primer(primer), key(key)
    {
        add(InstanceUID, id(instance));
    }

    LocalSet& add(const Property& property, const QByteArray& value)
    {
        value_ += bigEndian(primer.tagFor(property), 2) + bigEndian(quint64(value.size()), 2) + value;
        return *this;
    }

    QByteArray packet() const { return klv(key, value_); }

private:
    Primer& primer;
    QByteArray key;
    QByteArray value_;
};

}  // namespace klvWriter
}  // namespace mxf
