#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/browser/PageFetch.h"
#include "platform/browser/ScriptPageProtocol.h"
#include "platform/html/HtmlDocument.h"
#include "platform/net/CurlHandles.h"
#include "platform/net/RequestOptions.h"

namespace platform {

class CurlMulti;
class ScriptPages;

// The page loader: loads one http or https page at a time on the shared
// multi handle and shows it as an HtmlDocument.
//
// Navigate2 returns at once; DocumentComplete(address) follows from the
// event loop, never while libcurl is running, exactly once per navigation,
// also when the load failed and the error document is shown. A navigation
// started while another loads abandons the earlier one, which then reports
// nothing.
//
// With scripts run (SetRunScripts), the page is loaded by the script page
// program, which runs its scripts and shows the document they made. The page
// request carries the header text's referer through the engine when that is
// the page's own site or a bare origin. A referer of another site with a
// path would make the engine cancel the request, so such a page is fetched
// here with the exact header lines and handed over as text; a page too large
// to hand over is requested by the engine with the referer's origin alone.
class WebBrowser : public QObject {
    Q_OBJECT

  public:
    explicit WebBrowser(CurlMulti& multi, QObject* parent = nullptr);
    ~WebBrowser() override;

    // Milliseconds for the whole load, redirects included; 0 means no limit.
    void SetTimeout(std::uint32_t ms) { timeoutMs_ = ms; }
    // The proxy of the navigations from now on ("http://[user:password@]host:port"),
    // also of those with scripts run; empty (the default): the environment's.
    void SetProxy(const QString& proxy) { proxy_ = proxy; }
    // A load that stays below the limit's rate for its seconds fails, as a
    // load past its time-out does. None by default.
    void SetLowSpeedLimit(const LowSpeedLimit& limit) { lowSpeed_ = limit; }
    // A PEM file of certificate authorities trusted beside the system's, for
    // the pages loaded here; empty (the default): the system's alone.
    void SetExtraCaFile(const QString& path) { caFile_ = path.toLocal8Bit(); }

    // Loads `address`, sending each CR LF separated line of `headerText` as a
    // request header line as it stands; the agent named on its "USER_AGENT:"
    // line is also the User-Agent the server sees. A fetch made ahead
    // (FetchAhead), ended or not, stands in for the request when it is the
    // very request this navigation would make and kept all of its body;
    // otherwise it is let go and the page is fetched afresh.
    void Navigate2(const QString& address, const QString& headerText = {},
                   std::shared_ptr<PageFetch> ahead = nullptr);

    // Starts fetching `address` with `headerText` and this browser's
    // settings, cookies and sessions, for a navigation to come; what the
    // browser shows does not change. Its body counts against `budget`.
    std::shared_ptr<PageFetch> FetchAhead(const QString& address, const QString& headerText,
                                          BodyBudget* budget);

    // The program that loads pages with their scripts run; nullptr (the
    // default) fails every such page. It outlives this browser.
    void SetScriptPages(ScriptPages* scripts) { scripts_ = scripts; }
    // Whether the navigations from now on run the page's scripts.
    void SetRunScripts(bool run) { runScripts_ = run; }
    bool RunsScripts() const { return runScripts_; }

    // Abandons the navigation in progress, which then reports nothing; the
    // document shown stays.
    void Stop();

    // The document shown now: the last completed one.
    const HtmlDocument& Document() const { return document_; }
    // Hands the document shown over to the caller and shows an empty one
    // from then on, so that a large page goes once the caller is done.
    HtmlDocument TakeDocument() { return std::exchange(document_, {}); }
    // Why the last completed navigation did not bring the page, for a user to
    // read: the status of a server that answered other than 2xx (its
    // document is shown all the same), the transfer's error, or the script
    // page program's; empty when the page loaded.
    const QString& LoadFailure() const { return failure_; }

  signals:
    void DocumentComplete(const QString& address);

  private:
    PageRequest RequestFor(const QString& address, const QString& headerText) const;
    void Finish(std::uint64_t generation);
    void FetchWithCurl(std::uint64_t generation, std::shared_ptr<PageFetch> ahead);
    void LoadWithScripts(std::uint64_t generation, const QString& address,
                         std::optional<QString> html);
    void FinishWithScripts(std::uint64_t generation, const scriptpage::Answer& answer);
    void PostFailure(std::uint64_t generation, const QString& reason);
    void ShowErrorPage();

    CurlMulti& multi_;
    std::uint32_t timeoutMs_ = 0;
    QString proxy_;
    LowSpeedLimit lowSpeed_;
    QByteArray caFile_;
    ScriptPages* scripts_ = nullptr;
    bool runScripts_ = false;
    // The navigation in progress: its header text, and for a page whose
    // scripts are run, the load the program holds (0: none) and whether the
    // page is fetched here first to be handed over.
    QString headerText_;
    qint64 scriptLoad_ = 0;
    qint64 scriptDeadlineMs_ = 0;
    bool handOver_ = false;
    // The session cookies and TLS sessions, kept from page to page as a
    // browser does. Each fetch has an easy handle of its own on this share:
    // resetting one handle that has the cookie engine on loses libcurl's list
    // of cookie files. Declared before fetch_, so the handle is cleaned up
    // first.
    CurlShare share_;
    std::shared_ptr<PageFetch> fetch_;  // of the navigation in progress
    QString failure_;
    QString requested_;
    HtmlDocument document_;
    // Bumped by every navigation; a completion of an older one is dropped.
    std::uint64_t generation_ = 0;
};

}  // namespace platform
