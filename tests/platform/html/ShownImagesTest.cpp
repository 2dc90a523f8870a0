#include <gtest/gtest.h>

#include <string>

#include "QStringPrinter.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/SourceSet.h"

using platform::HtmlDocument;

namespace {

constexpr char kAddress[] = "http://pages.example/dir/list.html";

// An image as one line: its candidates ("address 800w", "address 2x" or the
// address alone), then its declared size, link and place when it has them.
QString Describe(const platform::ShownImage& image) {
    QStringList parts;
    for (const platform::ImageCandidate& candidate : image.candidates) {
        QString part = QString(candidate.address).remove(QLatin1String("http://pages.example"));
        if (candidate.width > 0) {
            part += QStringLiteral(" %1w").arg(candidate.width);
        }
        if (candidate.density > 0) {
            part += QStringLiteral(" %1x").arg(candidate.density);
        }
        parts << part;
    }
    QString line = parts.join(QStringLiteral(", "));
    if (image.width || image.height) {
        line += QStringLiteral(" [%1x%2]").arg(image.width).arg(image.height);
    }
    if (!image.link.isEmpty()) {
        line += " in " + QString(image.link).remove(QLatin1String("http://pages.example"));
    }
    if (image.anchorsBefore > 0) {
        line += QStringLiteral(" after %1").arg(image.anchorsBefore);
    }
    return line;
}

QStringList ImagesOf(const HtmlDocument& document) {
    QStringList lines;
    for (const platform::ShownImage& image : document.Images()) {
        lines << Describe(image);
    }
    return lines;
}

}  // namespace

TEST(ShownImages, EachImageWithTheAddressesItCanBeShownFrom) {
    struct Case {
        const char* html;
        QStringList images;
    };
    const Case cases[] = {
        {"<p><img src=a.jpg alt=a> <IMG SRC=/b.png>", {"/dir/a.jpg", "/b.png"}},
        {"<a href=full/x.jpg><img src=thumb/x.jpg width=100 height='80'></a>",
         {"/dir/thumb/x.jpg [100x80] in /dir/full/x.jpg after 1"}},
        {"<a href=1.html>one</a><img src=m.jpg width=50% height=40px><a href=2.html>two</a>",
         {"/dir/m.jpg [0x40] after 1"}},
        // Lazily loaded: the src is a placeholder.
        {"<img src=placeholder.gif data-src=big.jpg>"
         "<img src=data:image/gif;base64,R0lGODlhAQABAAAAACw= data-srcset='s.jpg 400w, l.jpg 800w'>"
         "<img class=lazy data-original=o.jpg><img data-lazy-src=z.jpg src=spacer.png>",
         {"/dir/big.jpg", "/dir/s.jpg 400w, /dir/l.jpg 800w", "/dir/o.jpg", "/dir/z.jpg"}},
        {"<img src=s.jpg srcset='m.jpg 1.5x, l.jpg 2x'><img srcset='only.jpg'>",
         {"/dir/s.jpg, /dir/m.jpg 1.5x, /dir/l.jpg 2x", "/dir/only.jpg"}},
        // A picture is one image, whatever its sources.
        {"<picture><source srcset='p.webp 1x' type=image/webp>"
         "<source media='(min-width: 800px)' srcset='p-800.jpg 800w, p-1600.jpg 1600w'>"
         "<img src=p.jpg width=400 height=300></picture>",
         {"/dir/p.jpg, /dir/p.webp 1x, /dir/p-800.jpg 800w, /dir/p-1600.jpg 1600w [400x300]"}},
        {"<PICTURE><source data-srcset='lazy.jpg 2x' srcset=ph.gif><img src=ph.gif></PICTURE>",
         {"/dir/ph.gif, /dir/lazy.jpg 2x"}},
        // Not images: sources of a video, an img without an address, data only.
        {"<video><source src=v.mp4><source srcset=v.jpg></video><img><img src=''>"
         "<img src='data:image/png;base64,iVBOR'>",
         {}},
        {"<head><base href=http://cdn.example/img/></head><a href=/x.html><img src=x.jpg></a>",
         {"http://cdn.example/img/x.jpg in http://cdn.example/x.html after 1"}},
    };
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(QString::fromUtf8(c.html), kAddress);
        EXPECT_EQ(ImagesOf(document), c.images) << c.html;
    }
}

TEST(ShownImages, ADocumentReadElsewhereShowsTheImagesOfItsBody) {
    const HtmlDocument document = HtmlDocument::FromParts(
        kAddress, QStringLiteral("<body><a href=/a.html><img data-src=a.jpg src=x.gif></a></body>"),
        {{QStringLiteral("<img data-src=a.jpg src=x.gif>"),
          QStringLiteral("http://pages.example/a.html")}});
    EXPECT_EQ(ImagesOf(document), QStringList{"/dir/a.jpg in /a.html after 1"});
}

TEST(ShownImages, AnImageOfABigPageReadInPiecesKeepsItsAnchor) {
    QString page = QStringLiteral("<!doctype html><body>");
    for (int i = 0; i < 20000; ++i) {
        page += QStringLiteral("<a href=\"%1.html\"><img src=\"t/%1.jpg\"></a>\n").arg(i);
    }
    const HtmlDocument document = HtmlDocument::Parse(page, kAddress);
    const QList<platform::ShownImage> images = document.Images();
    ASSERT_EQ(images.size(), 20000);
    EXPECT_EQ(Describe(images.back()), "/dir/t/19999.jpg in /dir/19999.html after 20000");
}

TEST(SourceSet, CandidatesAreReadAsABrowserReadsThem) {
    struct Case {
        const char* value;
        std::vector<std::string> read;  // "address width density"
    };
    const Case cases[] = {
        {"a.jpg 400w, b.jpg 800w", {"a.jpg 400 0", "b.jpg 800 0"}},
        {"  a.jpg,b.jpg  ", {"a.jpg,b.jpg 0 0"}},
        {"a.jpg, b.jpg 2x,, c.jpg 1.5x", {"a.jpg 0 0", "b.jpg 0 2", "c.jpg 0 1.5"}},
        {"data:image/png;base64,iVB,ORw 1x, d.jpg 2x",
         {"data:image/png;base64,iVB,ORw 0 1", "d.jpg 0 2"}},
        {"w.jpg 100w 50h, h.jpg 50h, x.jpg 1x 2x, q.jpg 2q, n.jpg -1x, f.jpg 1.5w",
         {"w.jpg 100 0"}},
        {"p.jpg 2x (a, b), r.jpg 3x", {"r.jpg 0 3"}},
        {"", {}},
        {" , ,", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> read;
        for (const auto& candidate : platform::html::ParseSourceSet(c.value)) {
            read.push_back(std::string(candidate.address) + " " +
                           QString::number(candidate.width).toStdString() + " " +
                           QString::number(candidate.density).toStdString());
        }
        EXPECT_EQ(read, c.read) << c.value;
    }
}
