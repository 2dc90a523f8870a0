/*
 * Tells page-like addresses from files and removes queue rows that match an excluded domain. The
 * filter remembers the domain list and the queue's add count between passes, so that unchanged
 * domains need no second look at old rows.
 */
#include "crawl/QueueFilters.h"

#include <algorithm>

#include "platform/core/RowList.h"

namespace crawl {

namespace {

constexpr qsizetype kMinDomainLength = 4;

// Removes the rows from `firstRow` on that an excluded domain names.
void RemoveExcludedDomains(platform::RowList& queue, const QStringList& domains, int firstRow) {
    for (const QString& domain : domains) {
        if (domain.size() < kMinDomainLength) {
            continue;
        }
        for (int row = queue.Count(); row >= std::max(firstRow, 1); --row) {
            if (queue.Text(row).contains(domain, Qt::CaseSensitive)) {
                queue.Remove(row);
            }
        }
    }
}

}  // namespace

bool LooksLikePage(const QString& address) {
    const QString lower = address.toLower();
    return lower.contains(QLatin1String(".htm")) || !lower.right(5).contains(QChar('.'));
}

void ExcludedDomainFilter::Filter(platform::RowList& queue, const QStringList& domains) {
    int firstRow = 1;
    if (filteredWith_ == domains) {
        const quint64 appended = queue.AddedCount() - addedBefore_;
        // With 10 rows, 3 of them added since the last pass, testing starts at row 8; once the
        // additions reach the row count, it starts at row 1.
        firstRow = appended >= quint64(queue.Count()) ? 1 : queue.Count() - int(appended) + 1;
    }
    RemoveExcludedDomains(queue, domains, firstRow);
    filteredWith_ = domains;
    addedBefore_ = queue.AddedCount();
}

}  // namespace crawl
