// The nesting limit follows the parser's tree construction with a model of
// its own; this test reads random tag soup with and without the limit and
// asks that both find the same anchors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QRandomGenerator>
#include <optional>
#include <string>
#include <vector>

#include "QStringPrinter.h"
#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/NestingLimiter.h"

using platform::Anchor;
using platform::HtmlDocument;

namespace {

constexpr char kAddress[] = "http://pages.example/dir/list.html";

// The kinds of tags and text a page is made of; "#" stands for a number
// drawn anew each time (a few values, so that equal attributes recur).
const char* const kPieces[] = {
    // Formatting elements, which the parser reopens, clones and moves.
    "<b>", "</b>", "<i>", "</i>", "<em>", "</em>", "<strong>", "</strong>", "<u>", "</u>", "<s>",
    "<small>", "<big>", "<tt>", "<code>", "</code>", "<nobr>", "</nobr>", "<strike>",
    "<font size=#>", "<font color=red>", "<font>", "</font>", "<b id=#>",
    // Anchors.
    "<a href=#.jpg>", "<a href=#.jpg>", "<a href=#.htm>", "</a>", "</a>", "<a>",
    // Tables.
    "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "</th>", "<tbody>", "</tbody>",
    "<thead>", "<tfoot>", "<caption>", "</caption>", "<colgroup>", "<col>", "</colgroup>",
    "<input type=hidden>", "<form>", "</form>",
    // Select.
    "<select>", "</select>", "<option>", "</option>", "<optgroup>", "</optgroup>", "<keygen>",
    "<input>", "<textarea>t</textarea>",
    // Templates.
    "<template>", "</template>",
    // Foreign content and its integration points.
    "<svg>", "</svg>", "<math>", "</math>", "<g>", "</g>", "<path/>", "<foreignObject>",
    "</foreignObject>", "<desc>", "</desc>", "<title>", "</title>", "<mi>", "</mi>", "<mo>",
    "<mtext>", "</mtext>", "<annotation-xml>", "<annotation-xml encoding=text/html>",
    "</annotation-xml>", "<mglyph>", "<malignmark>", "<font face=x>",
    // Blocks, lists and other elements with rules of their own.
    "<div>", "</div>", "<p>", "</p>", "<span>", "</span>", "<li>", "</li>", "<ul>", "</ul>", "<h1>",
    "</h1>", "<h2>", "<button>", "</button>", "<pre>", "<dd>", "<dt>", "<applet>", "</applet>",
    "<marquee>", "<object>", "</object>", "<center>", "<blockquote>", "</blockquote>", "<main>",
    "</main>", "<ruby>", "<rt>", "<rp>", "<br>", "</br>", "<img src=i.png>", "<hr>", "<wbr>",
    // Stray end tags and the document's own elements.
    "</html>", "</body>", "</head>", "<foo>", "</foo>", "</li>", "</dd>", "</h3>", "<body>",
    "<html>", "<head>",
    // Text the tokenizer reads otherwise than markup.
    "<script>s</script>", "<style>s</style>", "<!--c-->", "<xmp>x</xmp>",
    // Text.
    "x", "x", "x", "y z", " ", "\n", "t&amp;"};

constexpr int kPiecesPerPage = 60;
constexpr quint32 kPages = 4000;

QString RandomPage(quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray page = random.bounded(4) == 0 ? "<!doctype html>" : "";
    for (int i = 0; i < kPiecesPerPage; ++i) {
        QByteArray piece(kPieces[random.bounded(int(std::size(kPieces)))]);
        piece.replace("#", QByteArray::number(random.bounded(4)));
        page += piece;
    }
    return QString::fromLatin1(page);
}

QByteArray Serialized(const QList<Anchor>& anchors) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(anchors.size());
    for (const Anchor& anchor : anchors) {
        out << anchor.href << anchor.innerHTML;
    }
    return bytes;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// The anchors the parser finds on each page as written, read in child
// processes, since the parser aborts on some markup: nothing for such a page.
std::vector<std::optional<QList<Anchor>>> ParserAnchors(const std::vector<QString>& pages) {
    std::vector<std::optional<QList<Anchor>>> found(pages.size());
    size_t from = 0;
    while (from < pages.size()) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return found;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);  // the parser's assertion messages
            for (size_t i = from; i < pages.size(); ++i) {
                const QList<Anchor> anchors =
                    platform::html::ReadDocument(pages[i], kAddress, std::nullopt).anchors;
                QByteArray record;
                QDataStream(&record, QIODevice::WriteOnly) << quint32(i) << Serialized(anchors);
                if (!WriteAll(fds[1], record)) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        close(fds[1]);
        QByteArray received;
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0) {
                received.append(buffer, n);
            }
        }
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        QDataStream in(received);
        size_t next = from;
        while (!in.atEnd()) {
            quint32 index = 0;
            QByteArray record;
            in >> index >> record;
            QDataStream fields(record);
            qint32 count = 0;
            fields >> count;
            QList<Anchor> anchors(count);
            for (Anchor& anchor : anchors) {
                fields >> anchor.href >> anchor.innerHTML;
            }
            found[index] = anchors;
            next = index + 1;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(next, pages.size());
            break;
        }
        from = next + 1;  // the parser aborted on page `next`
    }
    return found;
}

bool SameAnchors(const QList<Anchor>& a, const QList<Anchor>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Anchor& x, const Anchor& y) {
        return x.href == y.href && x.innerHTML == y.innerHTML;
    });
}

// Whether every target of `wanted` is one of `found`. (The parser reopens an
// anchor as a clone wherever it reopens the formatting elements around it, so
// how many anchors of a target there are and where depends on those.)
bool KeepsTargets(const QList<Anchor>& found, const QList<Anchor>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const Anchor& anchor) {
        return anchor.href.isEmpty() ||
               std::any_of(found.begin(), found.end(),
                           [&](const Anchor& a) { return a.href == anchor.href; });
    });
}

std::string Describe(const QList<Anchor>& anchors) {
    std::string text;
    for (const Anchor& anchor : anchors) {
        text += "  " + anchor.href.toStdString() + " [" + anchor.innerHTML.toStdString() + "]\n";
    }
    return text;
}

}  // namespace

// Pages the limit reads as written must come out as the parser reads them
// alone; pages it reads flat (their formatting elements renamed) may differ,
// but keep every target the parser finds.
TEST(NestingAgreement, RandomTagSoupKeepsTheParsersAnchors) {
    std::vector<QString> pages;
    for (quint32 seed = 1; seed <= kPages; ++seed) {
        pages.push_back(RandomPage(seed));
    }
    const auto expected = ParserAnchors(pages);
    int aborted = 0;
    int flat = 0;
    int differ = 0;
    int lost = 0;
    std::string seeds;  // of the pages that fail, "f" for those read flat
    std::string failures;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!expected[i]) {
            ++aborted;
            continue;
        }
        const QByteArray source = pages[i].toUtf8();
        const bool readFlat =
            !platform::nesting::Limiter(source, platform::html::kMaxNesting, false).Run();
        flat += readFlat;
        const QList<Anchor> anchors = HtmlDocument::Parse(pages[i], kAddress).Anchors();
        const bool fails =
            readFlat ? !KeepsTargets(anchors, *expected[i]) : !SameAnchors(anchors, *expected[i]);
        differ += !readFlat && fails;
        lost += readFlat && fails;
        if (fails) {
            seeds += " " + std::to_string(i + 1) + (readFlat ? "f" : "");
        }
        if (fails && failures.size() < 4000) {
            failures += "seed " + std::to_string(i + 1) + (readFlat ? " (flat)" : "") + ": " +
                        source.toStdString() + "\nparser alone:\n" + Describe(*expected[i]) +
                        "limited:\n" + Describe(anchors) + "\n";
        }
    }
    EXPECT_EQ(differ + lost, 0) << differ << " pages read as written disagree, " << lost
                                << " pages read flat lose targets (" << flat << " read flat, "
                                << aborted << " abort the parser); seeds:" << seeds << "\n"
                                << failures;
    EXPECT_LT(aborted, int(kPages) / 10);
}
