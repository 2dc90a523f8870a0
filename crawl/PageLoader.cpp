#include "crawl/PageLoader.h"

#include <QMetaObject>
#include <utility>

#include "platform/core/EventLoop.h"

namespace crawl {

PageLoader::PageLoader(platform::CurlMulti& multi, QObject* parent)
    : QObject(parent), browser_(multi) {
    bound_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cut a load off
    // before the full time-out the user set.
    bound_.setTimerType(Qt::PreciseTimer);
    // A load past its bound is given up, so it cannot complete later with
    // the error document of its own time-out.
    connect(&bound_, &QTimer::timeout, this, [this] {
        browser_.Stop();
        End(false);
    });
    connect(&browser_, &platform::WebBrowser::DocumentComplete, this,
            [this](const QString& address) {
                done_ = true;
                // First, so that the awaited load goes on even while a handler
                // of the signal below holds a message box open.
                End(true);
                emit DocumentComplete(address);
            });
}

void PageLoader::Load(const QString& address, const QString& headerText, std::uint32_t boundMs,
                      Ended ended, std::shared_ptr<platform::PageFetch> ahead) {
    if (platform::ShuttingDown()) {
        return;  // a page or sub-page asked for by a step that the end overtook
    }
    ended_ = std::move(ended);
    // The browser ends the load by itself at the bound too; the bound here
    // is for a load that does not.
    browser_.SetTimeout(boundMs);
    bound_.start(int(boundMs));
    browser_.Navigate2(address, headerText, std::move(ahead));
}

void PageLoader::End(bool completed) {
    if (!ended_) {
        return;  // a document that nobody awaits any more
    }
    bound_.stop();
    // From the event loop, not from inside the browser's signal: the caller
    // goes on to load further pages and to run events.
    QMetaObject::invokeMethod(
        this, [ended = std::exchange(ended_, {}), completed] { ended(completed); },
        Qt::QueuedConnection);
}

}  // namespace crawl
