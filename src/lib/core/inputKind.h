#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <string_view>

// What kind of subtitle file an input is: told by its name's extension, an
// XML document by its root element, and a name that says nothing by its first
// bytes. Each reader's kind is a row of one table.
namespace core {

enum class InputKind { srt, finalCutPro, webVtt, subStationAlpha, ttml, interop, smpte, mxf };

struct InputKindRow {
    InputKind kind;
    QString name;            // as messages name the kind: "WebVTT"
    QString mode;            // as the job's first progress line names it: "Entering WebVTT Mode..."
    QStringList extensions;  // in lower case, without the dot: "ass", "ssa"
    QStringList xmlRoots;    // local names of the root elements of its XML documents
    // Whether a file's first bytes (UTF-8, the byte-order mark taken off) are
    // surely of this kind; none for a kind told only by its name or root.
    bool (*firstBytes)(std::string_view head);
};

// Every kind's row; the order of their extensions in messages.
const QVector<InputKindRow>& inputKinds();
const InputKindRow& rowOf(InputKind kind);

// The kind of the file `file`. A name that contains ".srt" is SRT, and
// otherwise its extension, in any letter case, tells the kind; an ".xml"
// file (or a name that contains ".xml") goes by its root element, and is
// taken for Final Cut Pro XML, whose reader refuses any other, when that
// root is not a known one or cannot be read. A name without a known extension
// goes by the file's first bytes where they are unambiguous. nullopt when
// nothing tells the kind.
std::optional<InputKind> inputKindOf(const QString& file);

// The kind that the first bytes of a file tell, if any.
std::optional<InputKind> kindFromFirstBytes(const QByteArray& head);

// The local name of the root element of an XML document that starts with
// `head`, past its declaration, comments and document type; "" when none is seen.
QString xmlRoot(std::string_view head);

// Why the kind of `file` is not told, naming the extensions known.
QString unrecognisedInput(const QString& file);

}  // namespace core
