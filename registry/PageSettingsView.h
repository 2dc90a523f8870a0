#pragma once

class QUrl;

namespace registry {

// What the page settings logic asks of the window that shows it.
class PageSettingsView {
  public:
    virtual ~PageSettingsView() = default;

    // The fields, the list's entries or its selection changed: show them as
    // the logic now holds them. Called after every change, also in the middle
    // of an event (settings reads let other events run).
    virtual void Refresh() = 0;

    // Put the focus in txtName. The window raises the lost-focus event of the
    // control that had it, then the got-focus event of txtName; when txtName
    // already has the focus, nothing is raised.
    virtual void FocusName() = 0;

    virtual void CloseDialog() = 0;

    // Opens the address in the user's browser.
    virtual void OpenInBrowser(const QUrl& address) = 0;
};

}  // namespace registry
