#include "finalCutPro.h"

namespace finalCutPro {

QString finalCut(const xmlWrite::Job& job)
{
    xmlWrite::fail(QStringLiteral("%1: reading Final Cut Pro XML exports is not available in this version").arg(job.file));
}

}  // namespace finalCutPro
