#pragma once

#include <QString>

#include <functional>

// Where every identifier the library writes comes from: random UUIDs, so
// that no two packages, documents or assets share one. Tests that compare
// whole documents byte for byte install a fixed sequence instead.
namespace core {

// A new identifier: a random (version 4) UUID in canonical lower-case form.
QString newId();

// Makes newId() return what `source` gives, or random UUIDs again when it is
// empty. For tests only: nothing in the programs calls it.
void setIdSourceForTests(std::function<QString()> source);

}  // namespace core
