/*
 * Runs a read, change and replace cycle on a file, and reports failures through a callback. Modify
 * repeats the cycle while ReplaceAsRead finds the file changed since the read. Its failures end in
 * Failed, which shares reported_ with it so that a row of failures is reported once.
 */
#include "storage/WriteFailures.h"

namespace storage {

bool WriteFailures::Modify(const QString& path, const Read& read, const Change& change,
                           std::optional<FileIdentity>* written) const {
    // Enough for an editor that saves now and then; a file that changes
    // faster than it can be written is left to whoever keeps changing it.
    constexpr int kMostAttempts = 50;
    for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
        std::optional<FileIdentity> identity;
        const ReadResult result = read(identity);
        if (result == ReadResult::Failed) {
            return Failed(path, QStringLiteral("読み込めません"));
        }
        std::variant<bool, QByteArray> changed = change(result);
        // The change function settled the result itself: nothing is written, and reported_ stays
        // as it was.
        if (const bool* done = std::get_if<bool>(&changed)) {
            return *done;
        }
        // Without an identity there is nothing to check the file against before replacing it. This
        // break leaves the loop for the failure below.
        if (result == ReadResult::Read && !identity) {
            break;
        }
        QString reason;
        switch (ReplaceAsRead(path, std::get<QByteArray>(changed), identity, &reason, written)) {
            case RewriteResult::Replaced:
                reported_ = false;
                return true;
            case RewriteResult::Failed:
                return Failed(path, reason);
            case RewriteResult::Changed:
                // Leaves only the switch, so the next attempt starts with a fresh read.
                break;
        }
    }
    return Failed(path, QStringLiteral("ほかのプログラムが書き換え続けています"));
}

bool WriteFailures::Failed(const QString& path, const QString& reason) const {
    if (report_ && !reported_) {
        // Set before the call, so a failure raised from within the report is not reported again.
        reported_ = true;
        report_(path, reason);
    }
    return false;
}

}  // namespace storage
