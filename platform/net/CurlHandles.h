#pragma once

#include <curl/curl.h>

#include <memory>

namespace platform {

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

// Sets libcurl's global state up, on the first call only.
void InitCurlOnce();

// A new easy handle; libcurl's global state is set up on first use.
CurlEasy NewCurlEasy();

// A new share that holds cookies and TLS sessions for the easy handles
// attached to it, all on one thread.
CurlShare NewBrowserShare();

// The share of the transfer slots, on every thread: TLS sessions, so that a
// slot's new connection resumes the session another slot made with that
// server.
CURLSH* SlotShare();

// Appends one header line; the list is created on the first line.
void AppendHeaderLine(CurlSlist& list, const char* line);

}  // namespace platform
