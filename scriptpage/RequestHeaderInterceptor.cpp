#include "scriptpage/RequestHeaderInterceptor.h"

void RequestHeaderInterceptor::Arm(const QUrl& target,
                                   const QList<std::pair<QByteArray, QByteArray>>& headers) {
    target_ = target;
    headers_ = headers;
}

void RequestHeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (target_.isEmpty() ||
        info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        info.requestUrl() != target_) {
        return;
    }
    for (const auto& [name, value] : headers_) {
        info.setHttpHeader(name, value);
    }
}
