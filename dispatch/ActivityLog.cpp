/*
 * The text is updated before any signal, so slots read current content.
 */
#include "dispatch/ActivityLog.h"

namespace dispatch {

void ActivityLog::Append(const QString& piece) {
    text_ += piece;
    emit Appended(piece);
    emit Changed();
}

void ActivityLog::Clear() {
    text_.clear();
    emit Changed();
}

}  // namespace dispatch
