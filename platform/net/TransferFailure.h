#pragma once

#include <QString>

namespace platform {

// What a failed transfer's libcurl code means, in the user's words
// ("接続できませんでした", "タイムアウト", …); empty for a code without a
// text of its own, which the caller tells by libcurl's text instead.
QString TransferFailureKind(int curlCode);

}  // namespace platform
