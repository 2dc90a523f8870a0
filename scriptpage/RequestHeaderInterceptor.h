#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <utility>

// Adds the page request's own header lines (the referer among them) to the
// request of the one page being loaded, and blocks the requests for site
// icons; every other request goes out as the engine makes it.
class RequestHeaderInterceptor : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // `headers` are sent with the main-frame request of `target`; an empty
    // target adds them to nothing.
    void Arm(const QUrl& target, const QList<std::pair<QByteArray, QByteArray>>& headers);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  private:
    QUrl target_;
    QList<std::pair<QByteArray, QByteArray>> headers_;
};
