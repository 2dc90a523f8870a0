#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class RowList;
}

namespace crawl {

// The filters between the candidate list and the download queue.

// Whether a candidate looks like a page rather than a file: its address, in
// lower case, holds ".htm" anywhere (so ".html" too), or its last five
// characters hold no ".".
bool LooksLikePage(const QString& address);

// Removes, for each entry of `domains` of 4 characters or more in order, every
// row of `queue` from `firstRow` on whose address contains it
// (case-sensitive), last row first.
void RemoveExcludedDomains(platform::RowList& queue, const QStringList& domains, int firstRow = 1);

// Keeps a queue free of addresses of excluded domains, looking at each row
// once: the rows that stood in the queue when it last filtered were filtered
// then, unless the domains changed since.
class ExcludedDomainFilter {
  public:
    void Filter(platform::RowList& queue, const QStringList& domains);

  private:
    QStringList filteredWith_;
    quint64 addedBefore_ = 0;
    bool filtered_ = false;
};

}  // namespace crawl
