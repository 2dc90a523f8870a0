/*
 * Picks out, among the engine's requests, the one main-frame request that gets the armed headers,
 * and drops icon requests.
 */
#include "scriptpage/RequestHeaderInterceptor.h"

void RequestHeaderInterceptor::Arm(const QUrl& target,
                                   const QList<std::pair<QByteArray, QByteArray>>& headers) {
    target_ = target;
    headers_ = headers;
}

void RequestHeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // Nothing is shown, so the site's icon would be fetched for nothing.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeFavicon) {
        info.block(true);
        return;
    }
    // The address must match exactly: a main-frame request for some other address goes out without
    // these headers.
    if (target_.isEmpty() ||
        info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        info.requestUrl() != target_) {
        return;
    }
    for (const auto& [name, value] : headers_) {
        info.setHttpHeader(name, value);
    }
}
