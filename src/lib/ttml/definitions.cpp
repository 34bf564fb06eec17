#include "ttml/definitions.h"

#include "core/report.h"

namespace ttml {

std::vector<std::string> idList(std::string_view text)
{
    std::vector<std::string> ids;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(" \t\r\n", at);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > at)
            ids.emplace_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return ids;
}

Definitions::Definitions(const QString& fileName, QStringList& warnings) : fileName_(fileName), warnings_(warnings) {}

void Definitions::addStyle(const std::string& id, const Style& own, const std::vector<std::string>& references,
                           qint64 line)
{
    Entry& entry = styles_[id];
    entry = Entry{};
    entry.own = own;
    entry.references = references;
    entry.line = line;
}

void Definitions::addRegion(const std::string& id, const Style& own, const std::vector<std::string>& references,
                            qint64 line)
{
    Entry& entry = regions_[id];
    entry.own = own;
    entry.references = references;
    entry.line = line;
}

void Definitions::addRegionStyle(const std::string& region, const Style& own,
                                 const std::vector<std::string>& references, qint64 line)
{
    Entry held;
    held.own = own;
    held.references = references;
    held.line = line;
    regions_[region].held.push_back(std::move(held));
}

Style Definitions::referenced(const std::vector<std::string>& references, qint64 line)
{
    Style style;
    for (const std::string& id : references) {
        const auto found = styles_.find(id);
        if (found != styles_.end()) {
            style.apply(resolve(found->second, id));
        } else if (!warned_[id]) {
            warned_[id] = true;
            warnings_ << at(line) + QStringLiteral(": the style \"%1\" is not defined and is left out")
                                        .arg(QString::fromStdString(id));
        }
    }
    return style;
}

const Style& Definitions::resolve(Entry& entry, const std::string& id)
{
    if (entry.state == Entry::State::resolved)
        return entry.resolved;
    if (entry.state == Entry::State::resolving)
        core::fail(at(entry.line) +
                   QStringLiteral(": the style \"%1\" refers to itself").arg(QString::fromStdString(id)));
    entry.state = Entry::State::resolving;
    Style style = referenced(entry.references, entry.line);
    for (Entry& held : entry.held) {
        style.apply(referenced(held.references, held.line));
        style.apply(held.own);
    }
    style.apply(entry.own);
    entry.resolved = style;
    entry.state = Entry::State::resolved;
    return entry.resolved;
}

const Style* Definitions::region(const std::string& id, qint64 line)
{
    const auto found = regions_.find(id);
    if (found != regions_.end())
        return &resolve(found->second, id);
    if (!warned_["region " + id]) {
        warned_["region " + id] = true;
        warnings_ << at(line) + QStringLiteral(": the region \"%1\" is not defined; its texts are placed at the bottom")
                                    .arg(QString::fromStdString(id));
    }
    return nullptr;
}

QString Definitions::at(qint64 line) const
{
    return QStringLiteral("%1, line %2").arg(fileName_).arg(line);
}

}  // namespace ttml
