#pragma once

// The element names of a Final Cut Pro export that the reader tells apart,
// and what the reader takes of each (xml::Stream's choice): of an element of
// any other name, only its start and end.

#include "xml/stream.h"

#include <QLatin1String>

#include <string_view>

namespace fcp {

// Any name not listed is `other`.
enum class Name : unsigned char {
    other,
    alignment,
    clipitem,
    effect,
    effectid,
    enabled,
    end,
    filter,
    generatoritem,
    in,
    media,
    name,
    ntsc,
    parameter,
    parameterid,
    rate,
    sequence,
    start,
    timebase,
    track,
    transitionitem,
    value,
    video,
    xmeml,
};

// The element name of `name`, which is not `other`.
QLatin1String spelling(Name name);

// Whether the reader reads the text of an element of this name (<name>,
// <start>...); it reads no text of the others (<track>, <rate>...), which
// hold elements or are skipped.
bool holdsText(Name name);

// Whether the reader reads the id attribute of an element of this name
// (<sequence>, <generatoritem>, <clipitem>); it reads no other attribute.
bool hasId(Name name);

// What the reader takes of an element of the local name `localName` (in any
// namespace): the content of known names, the text of those that holdsText,
// the attributes of those that hasId; its Name is the choice's kind.
xml::Stream::Choice choice(std::string_view localName, std::string_view namespaceName);

}  // namespace fcp
