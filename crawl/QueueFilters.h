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
// row of `queue` whose address contains it (case-sensitive), last row first.
void RemoveExcludedDomains(platform::RowList& queue, const QStringList& domains);

}  // namespace crawl
