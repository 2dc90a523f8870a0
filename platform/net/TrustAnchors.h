#pragma once

#include <curl/curl.h>

#include <QByteArray>

namespace platform {

// Has the TLS connections of the request on `easy` check their servers
// against the certificate authorities libcurl is built to trust (the
// system's bundle and folder) and, when `extraCaFile` is not empty, those of
// that PEM file as well. Verification stays as libcurl has it, on.
//
// Each file is read once, and again only when it changed, however many
// connections and threads use it: a read of the bundle costs about 15 ms, and
// far more when the receiving threads read it at the same time. Each
// connection gets a store of its own holding the certificates already read,
// so nothing libcurl does to one store reaches another. A connection fails
// with CURLE_SSL_CACERT_BADFILE when the extra file cannot be read or holds
// no certificate.
void SetTrustAnchors(CURL* easy, const QByteArray& extraCaFile);

// Starts the read of the system's bundle on a thread of its own, so that the
// program's first TLS connection, a page's, finds it read or nearly: the
// read would otherwise come on top of that connection's time. Once per
// program; the thread is joined as the program ends.
void ReadSystemAnchorsAhead();

}  // namespace platform
