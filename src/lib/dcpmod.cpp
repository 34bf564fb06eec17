#include "dcpmod.h"

#include "xmlWrite.h"

#include <QCryptographicHash>
#include <QFile>

namespace dcpmod {

QString hash(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        xmlWrite::fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    char block[1024];
    qint64 n;
    while ((n = file.read(block, sizeof block)) > 0)
        sha1.addData(block, int(n));
    if (n < 0)
        xmlWrite::fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    return QString::fromLatin1(sha1.result().toBase64());
}

}  // namespace dcpmod
