/*
 * Walks an MXF file as a flat run of KLV packets from byte 0, without reading partitions or the
 * primer. By key it picks out the first timed text element as the subtitle XML, every generic
 * stream element as a resource, and the timed text descriptor's ContainerDuration. Keys are
 * matched ignoring their version byte. A packet that does not start with the SMPTE label prefix, a
 * length that cannot be read or runs past the end, or an encrypted element stops the read with an
 * error.
 */
#include "mxf/timedTextRead.h"

#include "mxf/klv.h"

#include "core/report.h"

#include <cstring>

namespace mxf {

using core::fail;

namespace {

// Whether a key is `label`, whatever version byte (the eighth) it carries.
bool isKey(const char* key, const QByteArray& label)
{
    for (int i = 0; i < 16; ++i)
        if (i != 7 && key[i] != label[i])
            return false;
    return true;
}

quint64 bigEndianAt(const char* bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | quint8(bytes[i]);
    return value;
}

// The ContainerDuration (local tag 3002, eight bytes) of a descriptor's local
// set of two-byte tags and lengths; 0 when it has none.
qint64 containerDuration(const QByteArray& set)
{
    // Stops when fewer than four bytes remain for a tag and length; a length running past the set
    // gives 0 rather than reading beyond it.
    for (int at = 0; at + 4 <= set.size();) {
        const quint64 tag = bigEndianAt(set.constData() + at, 2);
        const int length = int(bigEndianAt(set.constData() + at + 2, 2));
        at += 4;
        if (at + length > set.size())
            return 0;
        if (tag == 0x3002 && length == 8)
            return qint64(bigEndianAt(set.constData() + at, 8) & 0x7fffffffffffffffULL);
        at += length;
    }
    return 0;
}

}  // namespace

TimedTextContent readTimedText(const QByteArray& file, const QString& fileName)
{
    static const QByteArray textElement = klvWriter::ul("060e2b34.01020101.0d010301.17010b01");
    static const QByteArray streamElement = klvWriter::ul("060e2b34.0101010c.0d010509.01000000");
    static const QByteArray encrypted = klvWriter::ul("060e2b34.02040101.0d010301.027e0100");
    static const QByteArray descriptor = klvWriter::setKey("01016400");
    TimedTextContent content;
    const char* bytes = file.constData();
    const qint64 size = file.size();
    qint64 at = 0;
    while (at < size) {
        // 17 bytes: a 16-byte key and at least one length byte.
        if (size - at < 17 || std::memcmp(bytes + at, "\x06\x0e\x2b\x34", 4) != 0)
            fail(QStringLiteral("%1, byte %2: not an MXF packet; expected an SMPTE timed text track file")
                     .arg(fileName)
                     .arg(at));
        const char* key = bytes + at;
        qint64 length = quint8(bytes[at + 16]);
        at += 17;
        // BER long form: the low seven bits count the length bytes that follow, e.g. 83 00 01 00
        // is three bytes giving 256; 0x80 (no bytes) and more than eight are refused.
        if (length >= 0x80) {
            const int count = int(length & 0x7f);
            if (count < 1 || count > 8 || size - at < count)
                fail(QStringLiteral("%1, byte %2: the packet's length is not readable").arg(fileName).arg(at - 1));
            const quint64 declared = bigEndianAt(bytes + at, count);
            at += count;
            if (declared > quint64(size - at))
                fail(QStringLiteral("%1, byte %2: a packet of %3 bytes runs past the end of the file")
                         .arg(fileName)
                         .arg(at)
                         .arg(declared));
            length = qint64(declared);
        }
        // This also covers the short form, whose length is the byte itself, up to 127.
        if (length > size - at)
            fail(QStringLiteral("%1, byte %2: a packet of %3 bytes runs past the end of the file")
                     .arg(fileName)
                     .arg(at)
                     .arg(length));
        // Refers into `file` without copying; the parts kept are copied out below so `content`
        // stands apart from `file`.
        const QByteArray value = QByteArray::fromRawData(bytes + at, int(length));
        if (isKey(key, encrypted))
            fail(QStringLiteral("%1: its subtitle is encrypted, and cannot be read").arg(fileName));
        // Only the first text element is kept; a later one is passed over like any other packet.
        if (isKey(key, textElement) && content.xml.isEmpty())
            content.xml = QByteArray(value.constData(), value.size());
        else if (isKey(key, streamElement))
            content.resources.append(QByteArray(value.constData(), value.size()));
        else if (isKey(key, descriptor))
            content.duration = containerDuration(value);
        at += length;
    }
    if (content.xml.isEmpty())
        fail(QStringLiteral("%1: it holds no subtitle document; expected an SMPTE timed text track file")
                 .arg(fileName));
    return content;
}

}  // namespace mxf
