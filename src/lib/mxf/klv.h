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
QByteArray ul(const char* dotted);

QByteArray bigEndian(quint64 value, int size);

// Lengths take four bytes (0x83 and three); only a value past 16 MB needs nine.
QByteArray berLength(quint64 length);

QByteArray klv(const QByteArray& key, const QByteArray& value);

QByteArray id(const QUuid& uuid);

// A basic UMID (ST 330) whose material number is `uuid`, in the byte order of the UUID.
QByteArray umid(const QUuid& uuid);

QByteArray text(const QString& string);

// Year, month, day, hour, minute, second and 1/250 s, in UTC.
QByteArray timeStamp(const QDateTime& time);

// A batch: count, item size, then the items.
QByteArray batch(const QVector<QByteArray>& items, int itemSize);

QByteArray idBatch(const QVector<QUuid>& uuids);

// ---- Local sets and the primer that maps their tags to property labels ----

struct Property {
    quint16 tag;  // 0: a dynamic tag, given by the primer
    const char* ul;
};

class Primer {
public:
    quint16 tagFor(const Property& property);
    QByteArray pack() const;

private:
    QVector<QPair<quint16, QByteArray>> entries;
    quint16 nextDynamicTag = 0xffff;
};

inline const Property InstanceUID{0x3c0a, "060e2b34.01010101.01011502.00000000"};

// The key of a header metadata set, from the last of its four groups.
QByteArray setKey(const char* kind);

class LocalSet {
public:
    LocalSet(Primer& primer, const QByteArray& key, const QUuid& instance);

    LocalSet& add(const Property& property, const QByteArray& value);

    QByteArray packet() const;

private:
    Primer& primer;
    QByteArray key;
    QByteArray value_;
};

}  // namespace klvWriter
}  // namespace mxf
