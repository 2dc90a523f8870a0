#include "platform/browser/PageAddress.h"

#include <QUrl>

namespace platform {

bool IsPageAddress(const QString& address) {
    const QUrl url(address);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           !url.host().isEmpty();
}

}  // namespace platform
