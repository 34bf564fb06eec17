/*
 * Returns the installed test source's identifier when one is set, otherwise a fresh random UUID
 * without braces; the source lives in a function-local static.
 */
#include "core/ids.h"

#include <QUuid>

namespace core {

namespace {

std::function<QString()>& testSource()
{
    static std::function<QString()> source;
    return source;
}

}  // namespace

QString newId()
{
    if (testSource())
        return testSource()();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void setIdSourceForTests(std::function<QString()> source)
{
    testSource() = std::move(source);
}

}  // namespace core
