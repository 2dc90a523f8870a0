/*
 * Passes rewrites to WriteFileAtomically and limits the reports: Failed sets reported_, and only a
 * successful Rewrite clears it, whatever path either of them concerned.
 */
#include "storage/WriteFailures.h"

#include "storage/FileHelpers.h"

namespace storage {

bool WriteFailures::Rewrite(const QString& path, const QByteArray& bytes,
                            std::optional<FileIdentity>* written) const {
    QString reason;
    if (!WriteFileAtomically(path, bytes, &reason, Durability::Synced, written)) {
        return Failed(path, reason);
    }
    reported_ = false;
    return true;
}

bool WriteFailures::Unreadable(const QString& path) const {
    return Failed(path, QStringLiteral("読み込めません"));
}

bool WriteFailures::Failed(const QString& path, const QString& reason) const {
    if (report_ && !reported_) {
        // Set before the call, so a failure caused inside report_ is not reported again.
        reported_ = true;
        report_(path, reason);
    }
    return false;
}

}  // namespace storage
