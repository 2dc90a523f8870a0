#include "crawl/QueueFilters.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/core/RowList.h"

namespace {

QStringList Addresses(const platform::RowList& queue) {
    QStringList addresses;
    for (int row = 1; row <= queue.Count(); ++row) {
        addresses << queue.Text(row);
    }
    return addresses;
}

}  // namespace

// The queue as the scans and the dispatcher use it: rows are taken from the
// front and appended at the end, between the filter's passes.
TEST(ExcludedDomainFilter, EveryRowIsFilteredOnceAndAllAgainWhenTheDomainsChange) {
    platform::RowList queue({"URL"});
    crawl::ExcludedDomainFilter filter;
    queue.Add({"http://ads.example/1.jpg"});
    queue.Add({"http://keep.example/1.jpg"});
    queue.Add({"http://cdn.example/1.jpg"});
    filter.Filter(queue, {"ads."});
    EXPECT_EQ(Addresses(queue),
              (QStringList{"http://keep.example/1.jpg", "http://cdn.example/1.jpg"}));

    queue.Remove(1);
    queue.Add({"http://keep.example/2.jpg"});
    queue.Add({"http://ads.example/2.jpg"});
    filter.Filter(queue, {"ads."});
    EXPECT_EQ(Addresses(queue),
              (QStringList{"http://cdn.example/1.jpg", "http://keep.example/2.jpg"}));

    // Nothing appended: nothing changes.
    filter.Filter(queue, {"ads."});
    EXPECT_EQ(queue.Count(), 2);

    // A domain added to the list reaches the rows filtered before.
    queue.Add({"http://cdn.example/3.jpg"});
    filter.Filter(queue, {"ads.", "cdn."});
    EXPECT_EQ(Addresses(queue), (QStringList{"http://keep.example/2.jpg"}));

    // More rows appended than the queue holds now (some taken meanwhile).
    queue.Add({"http://ads.example/4.jpg"});
    queue.Add({"http://keep.example/4.jpg"});
    queue.Remove(1);
    queue.Remove(1);
    filter.Filter(queue, {"ads.", "cdn."});
    EXPECT_EQ(Addresses(queue), (QStringList{"http://keep.example/4.jpg"}));
}
