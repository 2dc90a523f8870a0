#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace platform {

// The length that a response's header block announces, checked line by line
// as libcurl hands the lines over. libcurl takes the last of several
// Content-Length fields and the first number of a list, so a body framed by
// one length of two that disagree would count as whole. Here every
// Content-Length field must hold decimal numbers (a comma-separated list of
// them, as a proxy may fold repeated fields) that all agree.
class ContentLengthCheck {
  public:
    // Takes one header line; false once the block's lengths disagree or one
    // is no number. A status line ("HTTP/…") starts a new block.
    bool Accept(QByteArrayView line);
    // The length the current block announces; none before a Content-Length
    // field, or without one (a chunked body).
    std::optional<qint64> Length() const { return length_; }

  private:
    std::optional<qint64> length_;
};

}  // namespace platform
