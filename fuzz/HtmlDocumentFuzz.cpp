// Fuzz target of the page model. The input is a Content-Type value, the
// page's address and an extension setting, each ending in a NUL, then the
// page's bytes. The page is decoded and parsed as the page loader does, and
// the link extraction's tests, and those of the other layouts, run on it. The target asserts that
// the character set chosen is one a decoder knows, that the body and anchor markup are cut from the
// page's own text, and that every link listed is the target of an anchor. It also reads the page
// with the parser alone, as written, and asserts that the page model finds the same anchors when
// the nesting limit reads the page within its bounds, and every target the parser finds when it
// reads the page otherwise, and that the page read in the smallest pieces it can be cut into reads
// as it reads whole.
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "ParserAgreement.h"
#include "crawl/LinkExtraction.h"
#include "crawl/PageLayouts.h"
#include "crawl/ScanSettings.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/PageCharset.h"
#include "storage/DefaultExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray contentType = input.Field();
    const QString address = QString::fromUtf8(input.Field());
    const QByteArray extensionSetting = input.Field();
    const QByteArray body = input.Rest();

    const QByteArray charset = platform::PageCharset(body, contentType);
    FUZZ_CHECK(QStringDecoder(charset.constData()).isValid());
    const QString html = platform::DecodePage(body, contentType);

    const platform::HtmlDocument page = platform::HtmlDocument::Parse(html, address);
    FUZZ_CHECK(page.Address() == address);
    // The model reads the page as UTF-8, which has no place for an unpaired
    // surrogate of a broken UTF-16 page: such a one reads as U+FFFD.
    const QString text = QString::fromUtf8(html.toUtf8());
    FUZZ_CHECK(page.BodyOuterHTML() == html || text.contains(page.BodyOuterHTML()));
    QStringList targets;
    for (const platform::Anchor anchor : page.Anchors()) {
        FUZZ_CHECK(text.contains(anchor.InnerHTML()));
        targets.append(anchor.Href());
    }

    // Read in pieces as small as the page allows, it reads as it reads whole.
    {
        using platform::html::ReadDocument;
        const auto whole = ReadDocument(html, address, platform::html::kMaxNesting);
        const auto pieces =
            ReadDocument(html, address, platform::html::kMaxNesting, agreement::kTinyPieces);
        const auto disagreement = agreement::PiecesDisagree(whole, pieces);
        if (disagreement) {
            std::fwrite(disagreement->data(), 1, disagreement->size(), stderr);
        }
        FUZZ_CHECK(!disagreement);
    }

    // A page the limit leaves unchanged reads as it reads alone. The parser
    // alone aborts on some pages, which then set no expectation.
    const agreement::Reading reading = agreement::HowTheLimitReads(html.toUtf8());
    if (reading != agreement::Reading::Unchanged) {
        if (const auto alone = agreement::ParserAnchors({html}, address).front()) {
            const auto disagreement = agreement::Disagreement(reading, page.Anchors(), *alone);
            if (disagreement) {
                std::fwrite(disagreement->data(), 1, disagreement->size(), stderr);
            }
            FUZZ_CHECK(!disagreement);
        }
    }

    const QStringList extensions = crawl::ExtensionList(
        extensionSetting.isEmpty() ? QString::fromLatin1(storage::kDefaultExtensions)
                                   : QString::fromUtf8(extensionSetting));
    if (crawl::IsGallery(page.Anchors(), extensions)) {
        FUZZ_CHECK(std::any_of(targets.cbegin(), targets.cend(), [](const QString& target) {
            return target.contains(QLatin1String(".htm"), Qt::CaseInsensitive);
        }));
    }
    const QStringList direct = crawl::DirectLinkTargets(page.Hrefs(), extensions);
    FUZZ_CHECK(direct.size() <= targets.size() * extensions.size());
    for (const QString& target : direct) {
        FUZZ_CHECK(targets.contains(target));
    }

    // Every file the other layouts find is an anchor's target or an address
    // of an image the page shows, and no data: address.
    QStringList shown;
    for (const platform::ShownImage& image : page.Images()) {
        FUZZ_CHECK(!image.candidates.isEmpty());
        FUZZ_CHECK(image.anchorsBefore >= 0 && image.anchorsBefore <= targets.size());
        FUZZ_CHECK(image.link.isEmpty() || targets.contains(image.link));
        for (const platform::ImageCandidate& candidate : image.candidates) {
            FUZZ_CHECK(!candidate.address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive));
            shown.append(candidate.address);
        }
    }
    const auto known = [&](const QString& address) {
        return targets.contains(address) || shown.contains(address);
    };
    const QStringList images = crawl::ShownImageTargets(page.Hrefs(), page.Images(), extensions);
    FUZZ_CHECK(images.size() == QSet<QString>(images.begin(), images.end()).size());
    FUZZ_CHECK(std::all_of(images.cbegin(), images.cend(), known));
    const crawl::Thumbnails thumbnails =
        crawl::GalleryThumbnails(page.Hrefs(), page.Images(), {address}, extensions);
    for (const crawl::Thumbnails::Target& target : thumbnails.targets) {
        FUZZ_CHECK(targets.contains(target.address));
    }
    const QString file = crawl::FileBehindThumbnail(page, address, thumbnails, extensions);
    FUZZ_CHECK(file.isEmpty() || known(file));
    return 0;
}
