#include "crawl/QueueFilters.h"

#include "platform/RowList.h"

namespace crawl {

namespace {

constexpr qsizetype kMinDomainLength = 4;

}  // namespace

bool LooksLikePage(const QString& address) {
    const QString lower = address.toLower();
    return lower.contains(QLatin1String(".htm")) || !lower.right(5).contains(QChar('.'));
}

void RemoveExcludedDomains(platform::RowList& queue, const QStringList& domains) {
    for (const QString& domain : domains) {
        if (domain.size() < kMinDomainLength) {
            continue;
        }
        for (int row = queue.Count(); row >= 1; --row) {
            if (queue.Text(row).contains(domain, Qt::CaseSensitive)) {
                queue.Remove(row);
            }
        }
    }
}

}  // namespace crawl
