#include "scriptpage/PageRenderer.h"

#include <QVariantList>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

using platform::scriptpage::Request;

// Time without a change of the document after which a page counts as
// settled, and how often that is looked at.
constexpr int kQuietMs = 300;
constexpr int kPollMs = 100;

// Milliseconds since the document last changed; the first call starts
// watching it.
const QString kQuietScript = QStringLiteral(R"(
(function () {
  var s = window.__pikomikeSettle;
  if (!s) {
    s = window.__pikomikeSettle = { changed: performance.now() };
    new MutationObserver(function () { s.changed = performance.now(); }).observe(
      document, { subtree: true, childList: true, attributes: true, characterData: true });
  }
  return performance.now() - s.changed;
})())");

// The body's markup and every a element in document order, with its target
// resolved against the document's address (an SVG a holds its target in an
// attribute only).
const QString kCollectScript = QStringLiteral(R"(
(function () {
  var anchors = [];
  var list = document.getElementsByTagName('a');
  for (var i = 0; i < list.length; ++i) {
    var a = list[i];
    var href = a.href;
    if (typeof href !== 'string') {
      var raw = a.getAttribute('href');
      if (raw === null) raw = a.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
      try { href = raw === null ? '' : new URL(raw, document.baseURI).href; } catch (e) { href = ''; }
    }
    anchors.push([href, a.innerHTML]);
  }
  var body = document.body || document.documentElement;
  return { url: document.URL, body: body ? body.outerHTML : '', anchors: anchors };
})())");

// A page's scripts may not open windows or dialogs; they answer as a user
// who says no.
class QuietPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
};

}  // namespace

PageRenderer::PageRenderer(Reply reply, QObject* parent)
    : QObject(parent), reply_(std::move(reply)) {
    // Off the record: cookies and cache live in memory for the run only.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(&interceptor_);
    QWebEngineSettings* settings = profile_->settings();
    // The anchors are what is read; pictures, plugins and graphics would only
    // cost time and memory.
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    deadline_.setSingleShot(true);
    // A coarse timer may fire early and cut the settle wait short.
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &PageRenderer::DeadlinePassed);
    settlePoll_.setInterval(kPollMs);
    connect(&settlePoll_, &QTimer::timeout, this, &PageRenderer::PollSettled);
    NewPage();
}

PageRenderer::~PageRenderer() {
    // The pages go before their profile, as the engine requires; pages given
    // up may still wait for their deletion.
    qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
}

void PageRenderer::NewPage() {
    if (page_ != nullptr) {
        // Possibly from inside one of its own signals: deleted later, and
        // heard no more.
        disconnect(page_, nullptr, this, nullptr);
        page_->deleteLater();
    }
    page_ = new QuietPage(profile_, this);
    page_->setAudioMuted(true);
    connect(page_, &QWebEnginePage::loadFinished, this, &PageRenderer::LoadFinished);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this] { Fail(QStringLiteral("ページを処理するプロセスが終了しました")); });
}

void PageRenderer::Load(const Request& request) {
    waiting_.push_back(request);
    if (stage_ == Stage::Idle) {
        StartNext();
    }
}

void PageRenderer::StartNext() {
    if (waiting_.empty()) {
        return;
    }
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    const Request& request = *current_;
    stage_ = Stage::Loading;
    profile_->setHttpUserAgent(request.agent);
    const QUrl url(request.url);
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!request.referer.isEmpty()) {
        headers.append({"Referer", request.referer.toUtf8()});
    }
    for (const auto& [name, value] : request.headers) {
        headers.append({name.toUtf8(), value.toUtf8()});
    }
    if (request.deadlineMs > 0) {
        const qint64 left = request.deadlineMs - platform::scriptpage::MonotonicMs();
        deadline_.start(int(std::clamp<qint64>(left, 0, INT_MAX)));
    }
    if (request.html) {
        interceptor_.Arm({}, {});
        page_->setContent(request.html->toUtf8(), "text/html;charset=UTF-8", url);
    } else {
        interceptor_.Arm(url, headers);
        page_->load(url);
    }
}

void PageRenderer::LoadFinished(bool ok) {
    if (stage_ != Stage::Loading) {
        return;  // a navigation of the page's own while it settles, or after
    }
    if (!ok) {
        Fail(QStringLiteral("ページを読み込めませんでした"));
        return;
    }
    stage_ = Stage::Settling;
    settlePoll_.start();
    PollSettled();
}

void PageRenderer::PollSettled() {
    RunScript(kQuietScript, [this](const QVariant& quietMs) {
        if (stage_ == Stage::Settling && quietMs.toDouble() >= kQuietMs) {
            Collect();
        }
    });
}

void PageRenderer::Collect() {
    settlePoll_.stop();
    stage_ = Stage::Collecting;
    RunScript(kCollectScript, [this](const QVariant& result) { Collected(result); });
}

void PageRenderer::Collected(const QVariant& result) {
    const QVariantMap map = result.toMap();
    platform::scriptpage::Answer answer;
    answer.ok = true;
    // A page given as text shows at the address it was given for.
    answer.url = current_->html ? current_->url : map.value("url").toString();
    answer.body = map.value("body").toString();
    for (const QVariant& item : map.value("anchors").toList()) {
        const QVariantList pair = item.toList();
        if (pair.size() == 2) {
            answer.anchors.append({pair[0].toString(), pair[1].toString()});
        }
    }
    Answer(std::move(answer));
}

void PageRenderer::DeadlinePassed() {
    switch (stage_) {
        case Stage::Settling:
            Collect();
            // A page whose scripts never yield cannot be read either.
            deadline_.start(kPollMs * 10);
            return;
        case Stage::Loading:
            Fail(QStringLiteral("時間切れです"));
            return;
        case Stage::Collecting:
            Fail(QStringLiteral("ページが応答しません"));
            return;
        case Stage::Idle:
            return;
    }
}

void PageRenderer::Fail(const QString& error) {
    if (stage_ == Stage::Idle) {
        return;
    }
    platform::scriptpage::Answer answer;
    answer.url = current_->url;
    answer.error = error;
    // A page that is still loading or running would go on into the next
    // one's load: the next request, which the answer starts, gets a fresh one.
    if (stage_ != Stage::Settling) {
        NewPage();
    }
    Answer(std::move(answer));
}

void PageRenderer::Answer(platform::scriptpage::Answer answer) {
    answer.id = current_->id;
    ++generation_;
    deadline_.stop();
    settlePoll_.stop();
    interceptor_.Arm({}, {});
    current_.reset();
    stage_ = Stage::Idle;
    reply_(answer);
    StartNext();
}

void PageRenderer::RunScript(const QString& script, std::function<void(const QVariant&)> done) {
    page_->runJavaScript(
        script, QWebEngineScript::ApplicationWorld,
        [this, generation = generation_, done = std::move(done)](const QVariant& result) {
            if (generation == generation_) {
                done(result);
            }
        });
}
