#pragma once

#include "ttml/styling.h"

#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

// The styles and regions that a TTML document's head defines, and the
// styles that its elements refer to by their ids.
namespace ttml {

// Space-separated ids, as the "style" attribute lists them.
std::vector<std::string> idList(std::string_view text);

class Definitions {
public:
    // `fileName` names the file in warnings, which go to `warnings`.
    Definitions(const QString& fileName, QStringList& warnings);

    // A <style> or <region> with its own properties and the styles it refers
    // to, defined at `line`.
    void addStyle(const std::string& id, const Style& own, const std::vector<std::string>& references, qint64 line);
    void addRegion(const std::string& id, const Style& own, const std::vector<std::string>& references, qint64 line);
    // A <style> that a region holds, which applies to that region alone.
    void addRegionStyle(const std::string& region, const Style& own, const std::vector<std::string>& references,
                        qint64 line);

    // The styles `references` name, applied in order (a later one overrides an
    // earlier one), each over the styles it refers to itself. A name that no
    // style has is left out with a warning naming `line`; a style that refers
    // to itself, directly or not, ends the job.
    Style referenced(const std::vector<std::string>& references, qint64 line);

    // The style of the region of this id (the styles it refers to, then those
    // it holds, then its own properties); nullptr, with a warning naming
    // `line` the first time, when there is none.
    const Style* region(const std::string& id, qint64 line);

private:
    struct Entry {
        Style own;
        std::vector<std::string> references;
        qint64 line = 0;
        enum class State { unresolved, resolving, resolved } state = State::unresolved;
        Style resolved;
        std::vector<Entry> held;  // a region's own <style> elements
    };

    const Style& resolve(Entry& entry, const std::string& id);
    QString at(qint64 line) const;

    QString fileName_;
    QStringList& warnings_;
    std::map<std::string, Entry> styles_;
    std::map<std::string, Entry> regions_;
    std::map<std::string, bool> warned_;  // ids already named in a warning
};

}  // namespace ttml
