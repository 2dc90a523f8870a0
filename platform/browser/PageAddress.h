#pragma once

#include <QString>

namespace platform {

// Whether the page loader can load `address`: an http or https address
// (any letter case) that names a host. "", "http://" and "ftp://a/" are none.
bool IsPageAddress(const QString& address);

}  // namespace platform
