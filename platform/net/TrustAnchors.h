#pragma once

#include <curl/curl.h>

#include <QByteArray>

namespace platform {

// Has the TLS connections of the request on `easy` check their servers
// against the system's certificate authorities (by default those libcurl is
// built to trust, its bundle and folder) and, when `extraCaFile` is not empty, those of
// that PEM file as well. Verification stays as libcurl has it, on.
//
// Each file is read once, and again only when it changed, however many
// connections and threads use it: a read of the bundle costs about 15 ms, and
// far more when the receiving threads read it at the same time. The system's
// authorities are looked up by the issuer a server's chain names, in the
// folder first; the bundle is read only when the folder lacks one (or there
// is no folder). Each connection gets a store of its own holding the extra
// certificates and those looked up, so nothing libcurl does to one store
// reaches another. A connection fails with CURLE_SSL_CACERT_BADFILE when the
// extra file cannot be read or holds no certificate.
// Where the system's authorities are: a PEM bundle and a folder of them
// named by their subjects' hashes (either may be empty).
struct SystemAuthorities {
    QByteArray bundle;
    QByteArray folder;
};
// The ones libcurl was built with.
const SystemAuthorities& BuiltInAuthorities();

void SetTrustAnchors(CURL* easy, const QByteArray& extraCaFile,
                     const SystemAuthorities& system = BuiltInAuthorities());

}  // namespace platform
