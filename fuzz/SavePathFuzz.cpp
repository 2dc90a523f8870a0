// Fuzz target of where a download is saved. The input is a save-path
// template, a page name (the title) and a clock choice, each ending in a NUL,
// then the file's address. The target asserts that the file lands in the
// folder the template names: the title and the address fill their places in
// the path as plain names and never add, remove or climb a folder.
#include <QDateTime>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "dispatch/SavePath.h"

namespace {

const QString kAppFolder = QStringLiteral("/opt/piko/");

// What the title and the file name are compared with: names that are
// certainly plain.
const QString kPlainTitle = QStringLiteral("title");
const QString kPlainFile = QStringLiteral("file");

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QString pattern = QString::fromUtf8(input.Field());
    const QString title = QString::fromUtf8(input.Field());
    const unsigned char clock = input.Choice();
    const QString address = QString::fromUtf8(input.Rest());
    const QDateTime at(QDate(2000 + clock % 100, 1 + clock % 12, 1 + clock % 28),
                       QTime(clock % 24, clock % 60));
    const dispatch::Clock now = [&at] { return at; };

    const QString fileName = dispatch::FileNameFromAddress(address);
    FUZZ_CHECK(IsPlainName(fileName) && !fileName.contains('/'));
    FUZZ_CHECK(address.endsWith(fileName) || fileName == "index.html");

    // The path with the outside texts and with plain names in their places
    // must have the same folders, apart from the names those texts fill.
    const QStringList path =
        (dispatch::ExpandSavePathTemplate(pattern, kAppFolder, title, now) + fileName).split('/');
    const QStringList plain =
        (dispatch::ExpandSavePathTemplate(pattern, kAppFolder, kPlainTitle, now) + kPlainFile)
            .split('/');
    FUZZ_CHECK(path.size() == plain.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] != plain[i]) {
            FUZZ_CHECK(IsPlainName(path[i]));
        }
    }
    return 0;
}
