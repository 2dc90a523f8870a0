#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class RowList;
}

namespace crawl {

// The filters between the candidate list and the download queue.

// Whether a candidate looks like a page rather than a file: its address, in
// lower case, holds ".htm" anywhere (so ".html" too), or its last five
// characters hold no ".".
bool LooksLikePage(const QString& address);

// Keeps a queue free of addresses of excluded domains, looking at each row
// once: the rows that stood in the queue when it last filtered were filtered
// then, unless the domains changed since. A row goes when its address holds
// (case-sensitive) an entry of `domains` of 4 characters or more; entries in
// order, rows last first.
class ExcludedDomainFilter {
  public:
    void Filter(platform::RowList& queue, const QStringList& domains);

  private:
    std::optional<QStringList> filteredWith_;  // none before the first pass
    quint64 addedBefore_ = 0;
};

}  // namespace crawl
