#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// Pieces of the raw test servers, which misbehave in ways a server library
// will not.

// A listening socket on 127.0.0.1 at an ephemeral port, written to `port`.
inline int ListenOnLoopback(int backlog, int& port) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, backlog);
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listening;
}

// Makes the connection's close a reset instead of an orderly end.
inline void ResetOnClose(int connection) {
    const linger reset{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

// Reads into `pending` until it holds a whole header block: the position of
// its blank line, or npos once the connection ended first.
inline std::size_t ReceiveHeaderBlock(int connection, std::string& pending) {
    char buffer[4096];
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::string::npos;
        }
        pending.append(buffer, std::size_t(n));
    }
    return end;
}
