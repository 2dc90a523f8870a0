// The link extraction of the page scan: direct links to files, or a gallery
// whose thumbnails lead to one sub-page per file.
#include "crawl/LinkExtraction.h"

#include <algorithm>
#include <utility>

#include "crawl/NothingFound.h"
#include "crawl/PageLayouts.h"
#include "crawl/PageScan.h"
#include "crawl/ScanSettings.h"
#include "storage/DefaultExtensions.h"
#include "storage/SettingsFile.h"

namespace crawl {

namespace {

// What the browser shows when a page could not be loaded.
const QString kErrorPageText = QStringLiteral("ページを表示できません。");

// The extensions followed by ".htm", in lower case: what the target of a
// thumbnail of a sub-page ends in.
QStringList SubPageEndings(const QStringList& extensions) {
    QStringList endings;
    for (const QString& extension : extensions) {
        endings.append(extension.toLower() + ".htm");
    }
    return endings;
}

bool LeadsToSubPage(const platform::Anchor anchor, const QStringList& extensions,
                    const QStringList& endings) {
    const QString target = anchor.Href().toLower();
    for (qsizetype i = 0; i < extensions.size(); ++i) {
        if (anchor.InnerHTML().contains(extensions[i]) && target.contains(endings[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsGallery(const platform::AnchorList& anchors, const QStringList& extensions) {
    const QStringList endings = SubPageEndings(extensions);
    for (const platform::Anchor anchor : anchors) {
        if (LeadsToSubPage(anchor, extensions, endings)) {
            return true;
        }
    }
    return false;
}

qsizetype SubPageThumbnailCount(const platform::AnchorList& anchors,
                                const QStringList& extensions) {
    const QStringList endings = SubPageEndings(extensions);
    qsizetype count = 0;
    for (const platform::Anchor anchor : anchors) {
        count += LeadsToSubPage(anchor, extensions, endings) ? 1 : 0;
    }
    return count;
}

QStringList DirectLinkTargets(const QStringList& hrefs, const QStringList& extensions) {
    QStringList targets;
    targets.reserve(hrefs.size());  // most often one target an anchor, or none
    for (const QString& href : hrefs) {
        // "jpe" and "jpeg" both name x.jpeg: one target all the same.
        if (IsFileLink(href, extensions)) {
            targets.append(href);
        }
    }
    return targets;
}

std::vector<GalleryStep> GallerySteps(const platform::AnchorList& anchors,
                                      const QStringList& extensions) {
    std::vector<GalleryStep> steps;
    for (const platform::Anchor anchor : anchors) {
        if (anchor.Href().contains(QChar('?'))) {
            continue;
        }
        // "gif" and "jpg" in one thumbnail's markup: one file all the same.
        const bool named = std::any_of(
            extensions.begin(), extensions.end(),
            [&](const QString& extension) { return anchor.InnerHTML().contains(extension); });
        if (!named) {
            continue;
        }
        if (anchor.Href().right(4).toLower().contains(QLatin1String("htm"))) {
            steps.push_back({anchor.Href(), true, anchor.InnerHTML().toString()});
        } else {
            steps.push_back({anchor.Href(), false, {}});
        }
    }
    return steps;
}

void PageScan::ExtractLinks(platform::HtmlDocument page, const QString& pageAddress,
                            const QString& pageName) {
    if (page.BodyOuterHTML().contains(kErrorPageText)) {
        if (current_->failure.isEmpty()) {
            current_->failure = kErrorPageText;
        }
        EndScan();
        return;
    }
    const QStringList extensions =
        ExtensionList(settings_.ReadIni("CONF", "EXT", storage::kDefaultExtensions));
    QStringList targets;
    switch (current_->layout) {
        case PageLayout::Automatic:
            if (IsGallery(page.Anchors(), extensions)) {
                std::vector<GalleryStep> steps = GallerySteps(page.Anchors(), extensions);
                QStringList subPages;
                for (const GalleryStep& step : steps) {
                    if (step.subPage) {
                        subPages.append(step.address);
                    }
                }
                ahead_.PlanSubPages(subPages, HeaderText());
                walk_ = SubPageWalk{std::move(page),
                                    pageAddress,
                                    pageName,
                                    extensions,
                                    std::move(steps),
                                    0,
                                    {},
                                    {},
                                    {}};
                WalkSubPages();
                return;
            }
            targets = DirectLinkTargets(page.Hrefs(), extensions);
            break;
        case PageLayout::ShownImages:
            targets = ShownImageTargets(page.Hrefs(), page.Images(), extensions);
            break;
        case PageLayout::PagesBehindThumbnails:
            StartThumbnailWalk(std::move(page), pageAddress, pageName, extensions);
            return;
    }
    ListLinks(std::move(page), std::move(targets), pageAddress, pageName, extensions);
}

void PageScan::ListLinks(platform::HtmlDocument page, QStringList targets,
                         const QString& pageAddress, const QString& pageName,
                         const QStringList& extensions) {
    if (targets.isEmpty()) {
        TellNothingFound(page, extensions);
        EndScan();
        return;
    }
    // The rows share the targets' texts; the rest of the page is not kept
    // beside them.
    page = {};
    for (const QString& target : std::as_const(targets)) {
        Offer(target, pageAddress, pageAddress, pageName);
    }
    targets = {};
    EndScan();
}

// Goes on from where the walk stands until it has a sub-page to load, or to
// the end of the gallery, which ends the scan.
void PageScan::WalkSubPages() {
    SubPageWalk& walk = *walk_;
    while (walk.next < walk.steps.size()) {
        GalleryStep& step = walk.steps[walk.next++];
        if (!step.subPage) {
            Offer(step.address, walk.pageAddress, walk.pageAddress, walk.pageName);
            continue;
        }
        // A sub-page is loaded on every scan, whatever the history says.
        walk.innerHTML = std::move(step.innerHTML);
        walk.subPageAddress = step.address;
        LoadInBrowser2(walk.subPageAddress, [this](bool completed) { SubPageLoaded(completed); });
        return;
    }
    TellNothingFound(walk.page, walk.extensions);
    walk_.reset();
    EndScan();
}

void PageScan::LoadInBrowser2(QString address, PageLoader::Ended ended) {
    const std::uint32_t bound = LoadBound();
    loader2_.SetDone(false);
    std::shared_ptr<platform::PageFetch> ahead = ahead_.TakeSubPage(address);
    loader2_.Load(address, HeaderText(), bound, std::move(ended), std::move(ahead));
    // Last: its settings reads let events run, in which the load may end.
    ahead_.FetchMore();
}

// A sub-page that gives no file link is told, whether it did not load or
// has no anchor with the thumbnail's markup.
void PageScan::SubPageLoaded(bool completed) {
    const StepScope step(*this);
    const QString failure =
        completed ? loader2_.Browser().LoadFailure() : QStringLiteral("タイムアウト");
    const bool matched =
        completed && ExtractSubPage(loader2_.Browser().Document(), walk_->innerHTML,
                                    walk_->subPageAddress, walk_->pageAddress, walk_->pageName);
    if (!matched && !failure.isEmpty()) {
        TellSubPageTrouble(QStringLiteral("サブページを読み込めませんでした（") + failure +
                           QStringLiteral("）"));
    } else if (!matched) {
        TellSubPageTrouble(QStringLiteral("サブページに、サムネイルと同じ中身「") +
                           walk_->innerHTML + QStringLiteral("」のリンクがありません"));
    }
    WalkSubPages();
}

void PageScan::TellSubPageTrouble(const QString& text) {
    if (!walk_->told.contains(walk_->subPageAddress)) {
        walk_->told.append(walk_->subPageAddress);
        emit Trouble(text, walk_->subPageAddress);
    }
}

bool PageScan::ExtractSubPage(const platform::HtmlDocument& subPage, const QString& innerHTML,
                              const QString& subPageAddress, const QString& pageAddress,
                              const QString& pageName) {
    bool matched = false;
    for (const platform::Anchor anchor : subPage.Anchors()) {
        if (anchor.InnerHTML() != innerHTML) {
            continue;
        }
        matched = true;
        if (current_) {
            ++current_->found;
        }
        if (IsNewLink(anchor.Href())) {
            AddCandidate(anchor.Href(), subPageAddress, pageAddress, pageName);
            break;
        }
    }
    return matched;
}

void PageScan::TellNothingFound(const platform::HtmlDocument& page, const QStringList& extensions) {
    // A page that was not loaded is told as such, even when its error page
    // was read for links.
    if (current_->found > 0 || !current_->failure.isEmpty()) {
        return;
    }
    emit Trouble(NothingFoundText(current_->pageName, current_->layout, page,
                                  {current_->pageAddress, page.Address()}, extensions),
                 current_->pageAddress);
    emit FoundNothing(current_->pageName);
}

void PageScan::Offer(const QString& address, const QString& foundIn, const QString& ledFrom,
                     const QString& pageName) {
    ++current_->found;
    if (IsNewLink(address)) {
        AddCandidate(address, foundIn, ledFrom, pageName);
    }
}

void PageScan::AddCandidate(const QString& address, const QString& foundIn, const QString& ledFrom,
                            const QString& pageName) {
    listView1_.Add({address, pageName});
    // The transfer engine reads the first origin row of an address only. A
    // further row would never be read, and a page scanned on a schedule lists
    // its files again at every scan: the list would grow for as long as the
    // program runs.
    if (listView2_.Find(address) == 0) {
        listView2_.Add({address, foundIn, ledFrom});
    }
}

}  // namespace crawl
