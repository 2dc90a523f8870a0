#pragma once

// Whether the page model, which limits a page's nesting before the parser
// reads it, finds the anchors that the parser alone finds on the page as
// written. Shared by the differential test of the nesting limit and the page
// model's fuzz target; free of the test framework, so that both can use it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/NestingLimiter.h"

#if defined(__SANITIZE_ADDRESS__)
#define PARSER_AGREEMENT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARSER_AGREEMENT_SANITIZED 1
#endif
#endif
#ifdef PARSER_AGREEMENT_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace agreement {

using Anchor = platform::AnchorParts;

inline QList<Anchor> PartsOf(const platform::AnchorList& anchors) {
    QList<Anchor> parts;
    for (const platform::Anchor anchor : anchors) {
        parts.append({anchor.InnerHTML().toString(), anchor.Href()});
    }
    return parts;
}

inline QList<Anchor> PartsOf(const platform::html::DocumentContent& content) {
    QList<Anchor> parts;
    for (size_t i = 0; i < content.inners.size(); ++i) {
        parts.append({content.Part(content.inners[i]).toString(), content.hrefs[qsizetype(i)]});
    }
    return parts;
}

// How the nesting limit reads a page (the UTF-8 text the parser is given).
enum class Reading {
    Unchanged,  // it changes nothing, so the parser reads the very text it reads alone
    AsWritten,  // within its depth and clone bounds, some tags blanked where judged needed
    TooDeep,    // as written, with the tags blanked that would nest below the depth bound
    Flat,       // past the clone bounds: its formatting elements renamed
};

inline const char* Describe(Reading reading) {
    switch (reading) {
        case Reading::Unchanged:
            return "unchanged";
        case Reading::AsWritten:
            return "as written";
        case Reading::TooDeep:
            return "as written, too deep";
        case Reading::Flat:
            return "flat";
    }
    return "";
}

inline Reading HowTheLimitReads(const QByteArray& source) {
    using platform::nesting::Limiter;
    const std::optional<QByteArray> limited =
        Limiter(source, platform::html::kMaxNesting, false).Run();
    if (!limited) {
        return Reading::Flat;
    }
    if (*limited == source) {
        return Reading::Unchanged;
    }
    // What the limit blanks for depth alone, it leaves as written without a
    // depth bound.
    const bool sameUnbounded =
        limited == Limiter(source, std::numeric_limits<int>::max(), false).Run();
    return sameUnbounded ? Reading::AsWritten : Reading::TooDeep;
}

inline bool SameAnchors(const QList<Anchor>& a, const QList<Anchor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Anchor& x, const Anchor& y) {
        return x.href == y.href && x.innerHTML == y.innerHTML;
    });
}

// Whether every target of `wanted` is one of `found`. (The parser reopens an
// anchor as a clone wherever it reopens the formatting elements around it, so
// how many anchors of a target there are and where depends on those.)
inline bool KeepsTargets(const QList<Anchor>& found, const QList<Anchor>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const Anchor& anchor) {
        return anchor.href.isEmpty() ||
               std::any_of(found.begin(), found.end(),
                           [&](const Anchor& a) { return a.href == anchor.href; });
    });
}

inline std::string Describe(const QList<Anchor>& anchors) {
    std::string text;
    for (const Anchor& anchor : anchors) {
        text += "  " + anchor.href.toStdString() + " [" + anchor.innerHTML.toStdString() + "]\n";
    }
    return text;
}

// A page read within the bounds must give the parser's anchors exactly; a
// page read otherwise may differ, but must keep every target the parser
// finds. Nothing when `limited`, the page model's anchors, pass; else how
// the page was read and both lists.
inline std::optional<std::string> Disagreement(Reading reading, const QList<Anchor>& limited,
                                               const QList<Anchor>& alone) {
    const bool exact = reading == Reading::Unchanged || reading == Reading::AsWritten;
    if (exact ? SameAnchors(limited, alone) : KeepsTargets(limited, alone)) {
        return std::nullopt;
    }
    return std::string("read ") + Describe(reading) + "\nparser alone:\n" + Describe(alone) +
           "limited:\n" + Describe(limited);
}

inline std::optional<std::string> Disagreement(Reading reading, const platform::AnchorList& limited,
                                               const QList<Anchor>& alone) {
    return Disagreement(reading, PartsOf(limited), alone);
}

// The page read piece by piece, cut wherever it may be, must give exactly
// what it gives read whole: its anchors, images and the body's markup. Nothing when
// it does; else both readings.
inline std::optional<std::string> PiecesDisagree(const platform::html::DocumentContent& whole,
                                                 const platform::html::DocumentContent& pieces) {
    const QList<Anchor> wholeAnchors = PartsOf(whole);
    const QList<Anchor> pieceAnchors = PartsOf(pieces);
    const QStringView wholeBody = whole.Part(whole.body);
    const QStringView pieceBody = pieces.Part(pieces.body);
    const auto sameImage = [](const platform::html::ImageSource& a,
                              const platform::html::ImageSource& b) {
        return a.addresses == b.addresses && a.sourceSets == b.sourceSets && a.width == b.width &&
               a.height == b.height && a.anchor == b.anchor && a.anchorsBefore == b.anchorsBefore;
    };
    const bool sameImages = std::equal(whole.images.begin(), whole.images.end(),
                                       pieces.images.begin(), pieces.images.end(), sameImage);
    if (SameAnchors(wholeAnchors, pieceAnchors) && wholeBody == pieceBody && sameImages) {
        return std::nullopt;
    }
    return "read in " + std::to_string(pieces.pieces) + " pieces" +
           (sameImages ? "" : ", the images differ") + "\nwhole:\n" + Describe(wholeAnchors) +
           "  body [" + wholeBody.toString().toStdString() + "]\nin pieces:\n" +
           Describe(pieceAnchors) + "  body [" + pieceBody.toString().toStdString() + "]\n";
}

// Pieces as small as the page allows.
constexpr platform::html::Pieces kTinyPieces{0, 1};

namespace detail {

// The longest the parser may take over one page as written before it counts
// as failing on it.
constexpr unsigned kSecondsPerPage = 10;

inline QByteArray Serialized(const QList<Anchor>& anchors) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(anchors.size());
    for (const Anchor& anchor : anchors) {
        out << anchor.href << anchor.innerHTML;
    }
    return bytes;
}

inline bool WriteAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// In the child: the parser's failures end it quietly, not through the
// handlers of a fuzzer or a sanitizer, which would report the parent's input
// as a crash of its own.
[[noreturn]] inline void ReadInChild(const std::vector<QString>& pages, size_t from,
                                     const QString& address, int fd) {
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGALRM}) {
        std::signal(signal, SIG_DFL);
    }
#ifdef PARSER_AGREEMENT_SANITIZED
    __sanitizer_set_death_callback(nullptr);
#endif
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);  // the parser's assertion messages
    for (size_t i = from; i < pages.size(); ++i) {
        alarm(kSecondsPerPage);
        const QList<Anchor> anchors =
            PartsOf(platform::html::ReadDocument(pages[i], address, std::nullopt));
        QByteArray record;
        QDataStream(&record, QIODevice::WriteOnly) << quint32(i) << Serialized(anchors);
        if (!WriteAll(fd, record)) {
            _exit(1);
        }
    }
    _exit(0);
}

}  // namespace detail

// The anchors the parser finds on each page as written, shown at `address`,
// read in child processes, since the parser aborts on some markup: nothing
// for a page it fails on, or cannot be read on.
inline std::vector<std::optional<QList<Anchor>>> ParserAnchors(const std::vector<QString>& pages,
                                                               const QString& address) {
    std::vector<std::optional<QList<Anchor>>> found(pages.size());
    size_t from = 0;
    while (from < pages.size()) {
        int fds[2];
        if (pipe(fds) != 0) {
            return found;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            detail::ReadInChild(pages, from, address, fds[1]);
        }
        close(fds[1]);
        if (child < 0) {
            close(fds[0]);
            return found;
        }
        QByteArray received;
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) {
                received.append(buffer, n);
            } else if (errno != EINTR) {
                break;
            }
        }
        close(fds[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        QDataStream in(received);
        size_t next = from;
        while (!in.atEnd()) {
            quint32 index = 0;
            QByteArray record;
            in >> index >> record;
            QDataStream fields(record);
            qint32 count = 0;
            fields >> count;
            QList<Anchor> anchors(std::max(count, 0));
            for (Anchor& anchor : anchors) {
                fields >> anchor.href >> anchor.innerHTML;
            }
            if (in.status() != QDataStream::Ok || fields.status() != QDataStream::Ok ||
                index != next) {
                break;  // cut short as the child ended
            }
            found[index] = anchors;
            next = index + 1;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && next == pages.size()) {
            break;
        }
        from = next + 1;  // the parser failed on page `next`
    }
    return found;
}

}  // namespace agreement
