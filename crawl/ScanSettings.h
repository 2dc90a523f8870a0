#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace crawl {

// The settings of the page scan as it reads them, and what their texts mean.

// The extension list split at every single blank, in written order: two
// blanks in a row, or one at either end, give an empty entry.
QStringList ExtensionList(const QString& ext);

// `CONF` `TIMEOUT` as the bound of a wait for a page load, in milliseconds:
// a whole number of seconds from 1 to 32767; any other text counts as 10.
std::uint32_t LoadBoundMs(const QString& timeout);

// A page's `TIMEOUT` as the scan hands it to the dispatcher: the decimal text
// of the 16-bit whole number it holds; any other text gives "10".
QString PageTimeOutText(const QString& timeout);

// A page's `SCRIPT`: "1" runs the page's scripts when it and its sub-pages
// are loaded; any other text does not.
bool RunsScripts(const QString& script);

// The header text of a page's load: its referer (the page's `REF`, or its
// own address when that is empty) and the agent.
QString PageHeaderText(const QString& pageAddress, const QString& ref, const QString& agent);

// `CONNECTION` `PAGESAHEAD`: how many pages of a pass are fetched at most at
// once before their scans, a whole number from 0 (none) to 64; any other
// text, or none, gives kDefaultPagesAhead.
inline constexpr int kDefaultPagesAhead = 15;
int PagesAheadFrom(const QString& text);

// How a page is read for its files.
enum class PageLayout {
    // Anchors straight to the files, or, on a thumbnail gallery, through one
    // sub-page per file (LinkExtraction.h).
    Automatic,
    // Those anchors and every image the page shows (PageLayouts.h).
    ShownImages,
    // The pages behind the page's thumbnails (PageLayouts.h).
    PagesBehindThumbnails,
};

// A page's `LAYOUT`: "1" the images it shows, "2" the pages behind its
// thumbnails; any other text, or none, the automatic choice.
PageLayout PageLayoutOf(const QString& layout);

}  // namespace crawl
