#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/browser/WebBrowser.h"

namespace platform {
class CurlMulti;
}

namespace crawl {

// A page loader as the scan uses it: every completed document sets its done
// flag, and a load is awaited for a bounded time.
class PageLoader : public QObject {
    Q_OBJECT

  public:
    // Called once per load, from the event loop: true when the document has
    // completed, false when the bound passed first.
    using Ended = std::function<void(bool completed)>;

    explicit PageLoader(platform::CurlMulti& multi, QObject* parent = nullptr);

    platform::WebBrowser& Browser() { return browser_; }
    const platform::WebBrowser& Browser() const { return browser_; }

    bool Done() const { return done_; }
    void SetDone(bool done) { done_ = done; }

    // Navigates to `address` with `headerText`, through `ahead` when that
    // fetch made ahead is the same request (WebBrowser::Navigate2); a load
    // that has not completed after `boundMs` is abandoned and ends as not
    // completed. Once the program is ending nothing is loaded and `ended` is
    // never called.
    void Load(const QString& address, const QString& headerText, std::uint32_t boundMs, Ended ended,
              std::shared_ptr<platform::PageFetch> ahead = nullptr);

  signals:
    // The browser's document-complete, passed on once the done flag is set
    // and the end of the awaited load is on its way.
    void DocumentComplete(const QString& address);

  private:
    void End(bool completed);

    platform::WebBrowser browser_;
    QTimer bound_;
    bool done_ = false;
    Ended ended_;
};

}  // namespace crawl
