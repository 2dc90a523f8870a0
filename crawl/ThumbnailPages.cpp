// The scan of a page read through the pages behind its thumbnails: each is
// loaded in WebBrowser2, once a scan, and gives the file it shows.
#include <utility>

#include "crawl/PageScan.h"

namespace crawl {

void PageScan::StartThumbnailWalk(platform::HtmlDocument page, const QString& pageAddress,
                                  const QString& pageName, const QStringList& extensions) {
    Thumbnails thumbnails =
        GalleryThumbnails(page.Hrefs(), page.Images(), {pageAddress, page.Address()}, extensions);
    QStringList pages;
    for (const Thumbnails::Target& target : thumbnails.targets) {
        if (target.page) {
            pages.append(target.address);
        }
    }
    ahead_.PlanSubPages(pages, HeaderText());
    thumbnailWalk_ = ThumbnailWalk{std::move(page),       pageAddress, pageName, extensions,
                                   std::move(thumbnails), 0,           {}};
    WalkThumbnails();
}

// Goes on until it has a page to load, or to the last thumbnail, which ends
// the scan. A thumbnail that leads straight to a file gives that file.
void PageScan::WalkThumbnails() {
    ThumbnailWalk& walk = *thumbnailWalk_;
    while (walk.next < walk.thumbnails.targets.size()) {
        const Thumbnails::Target target = walk.thumbnails.targets[walk.next++];
        if (!target.page) {
            Offer(target.address, walk.pageAddress, walk.pageAddress, walk.pageName);
            continue;
        }
        walk.loading = target.address;
        LoadInBrowser2(walk.loading, [this](bool completed) { ThumbnailPageLoaded(completed); });
        return;
    }
    TellNothingFound(walk.page, walk.extensions);
    thumbnailWalk_.reset();
    EndScan();
}

void PageScan::ThumbnailPageLoaded(bool completed) {
    const StepScope step(*this);
    const ThumbnailWalk& walk = *thumbnailWalk_;
    // A page of another status than 2xx is read all the same.
    const QString file = completed ? FileBehindThumbnail(loader2_.Browser().Document(),
                                                         WithoutFragment(walk.loading),
                                                         walk.thumbnails, walk.extensions)
                                   : QString();
    if (!file.isEmpty()) {
        Offer(file, walk.loading, walk.pageAddress, walk.pageName);
    } else {
        const QString failure =
            completed ? loader2_.Browser().LoadFailure() : QStringLiteral("タイムアウト");
        emit Trouble(failure.isEmpty()
                         ? QStringLiteral("サムネイルの先のページにファイルが見つかりません")
                         : QStringLiteral("サムネイルの先のページを読み込めませんでした（") +
                               failure + QStringLiteral("）"),
                     walk.loading);
    }
    WalkThumbnails();
}

}  // namespace crawl
