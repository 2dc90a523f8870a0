/*
 * Maps libcurl result codes to short Japanese texts through one switch that keeps no state, so it
 * can be called from any thread.
 */
#include "platform/net/TransferFailure.h"

#include <curl/curl.h>

namespace platform {

QString TransferFailureKind(int curlCode) {
    switch (curlCode) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("ホスト名が見つかりません");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("接続できませんでした");
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("タイムアウト");
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("証明書を確かめられませんでした");
        // InstallStore in TrustAnchors.cpp returns this code when the extra CA file yields no
        // certificates, which ends the transfer before any certificate is checked.
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("認証局のファイルを読めません");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("暗号化した接続を始められませんでした");
        case CURLE_WRITE_ERROR:
            return QStringLiteral("本文を書き込めませんでした");
        case CURLE_FILESIZE_EXCEEDED:
            return QStringLiteral("本文が大きすぎます");
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("応答が正しくありません");
        case CURLE_PARTIAL_FILE:
            return QStringLiteral("本文が途中で切れました");
        case CURLE_GOT_NOTHING:
            return QStringLiteral("応答がありませんでした");
        case CURLE_SEND_ERROR:
            return QStringLiteral("送信できませんでした");
        case CURLE_RECV_ERROR:
            return QStringLiteral("受信できませんでした");
        // Reached when a server redirects more often than the kMaxRedirects that SetRequestOptions
        // allows.
        case CURLE_TOO_MANY_REDIRECTS:
            return QStringLiteral("転送先が多すぎます");
        // CURLE_OK lands here too, so an empty text does not tell success from a failure without
        // wording.
        default:
            return {};
    }
}

}  // namespace platform
