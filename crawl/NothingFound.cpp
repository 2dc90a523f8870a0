/*
 * Builds the sentence told for a page without file links, then tries the layouts that were not in
 * use on that same page. Each trial calls the selection functions of PageLayouts and
 * LinkExtraction, and a layout is suggested only when its count is not zero. Nothing is loaded for
 * this, so what lies behind a thumbnail can be counted only as a place to look.
 */
#include "crawl/NothingFound.h"

#include "crawl/LinkExtraction.h"
#include "crawl/PageLayouts.h"

namespace crawl {

namespace {

// The names of the layouts as the page settings dialog offers them.
QString LayoutName(PageLayout layout) {
    switch (layout) {
        case PageLayout::Automatic:
            return QStringLiteral("自動（直接リンク／サブページ）");
        case PageLayout::ShownImages:
            return QStringLiteral("ページに表示された画像");
        case PageLayout::PagesBehindThumbnails:
            return QStringLiteral("サムネイルの先のページ");
    }
    return {};
}

}  // namespace

QString NothingFoundText(const QString& pageName, PageLayout layout,
                         const platform::HtmlDocument& page, const QStringList& pageAddresses,
                         const QStringList& extensions) {
    QString text = QStringLiteral("「") + pageName +
                   QStringLiteral("」にファイルへのリンクが見つかりませんでした");
    bool told = false;
    // The first suggestion opens a new sentence about the page and later ones continue it. Each
    // piece brings its own leading "。", so the text ends without one.
    const auto tell = [&](PageLayout other, const QString& what) {
        text += (told ? QStringLiteral("。「") : QStringLiteral("。このページは「")) +
                LayoutName(other) + QStringLiteral("」にすると ") + what;
        told = true;
    };
    const auto found = [&](PageLayout other, qsizetype count) {
        tell(other, QStringLiteral("%1 個見つかります").arg(count));
    };
    const auto pages = [&](PageLayout other, qsizetype count) {
        tell(other, QStringLiteral("%1 個のサムネイルの先を調べます").arg(count));
    };
    const QStringList hrefs = page.Hrefs();
    const QList<platform::ShownImage> images = page.Images();
    if (layout != PageLayout::PagesBehindThumbnails) {
        // Counts distinct targets: two thumbnails leading to one page add one.
        if (const qsizetype count =
                GalleryThumbnails(hrefs, images, pageAddresses, extensions).targets.size()) {
            pages(PageLayout::PagesBehindThumbnails, count);
        }
    }
    if (layout != PageLayout::ShownImages) {
        if (const qsizetype count = ShownImageTargets(hrefs, images, extensions).size()) {
            found(PageLayout::ShownImages, count);
        }
    }
    if (layout != PageLayout::Automatic) {
        // Same order as the automatic scan: direct links count only when the page is no gallery.
        if (IsGallery(page.Anchors(), extensions)) {
            pages(PageLayout::Automatic, SubPageThumbnailCount(page.Anchors(), extensions));
        } else if (const qsizetype count = DirectLinkTargets(hrefs, extensions).size()) {
            found(PageLayout::Automatic, count);
        }
    }
    return text;
}

}  // namespace crawl
