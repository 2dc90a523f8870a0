#pragma once

#include <QString>

namespace registry {

// A search interval that the schedule reads as written (it reads a 16-bit
// whole number): digits with an optional sign and blanks (spaces,
// tabs) around them, of a value from 0 to 32767. "1.5", "-1", "32768" and
// "1e3" are none, nor is an empty text.
bool IsIntervalMinutes(const QString& text);

// An address of the kind the page loader loads (it loads no other): it
// begins with "http://" or "https://" (any letter case) and holds no line
// break. Such an address never
// names one of the settings file's fixed sections (CONF, CONNECTION, NO, LOG,
// Default), so the referer stored in, and the deletion of, a page's address
// section cannot reach them.
bool IsWebAddress(const QString& text);

// A web address that the page loader can load, so one a page is registered
// with: it also names a host ("http://" alone does not).
bool IsPageAddress(const QString& text);

// Whether a page may be given this name. A name of 3 characters or fewer is
// never listed when the dialog opens, so such a page could be neither edited
// nor deleted; a name that the settings file matches with one of its fixed
// sections (CONF, CONNECTION, NO, LOG, Default; any letter case, blanks
// around it ignored) would read, write and on deletion remove the general
// settings.
bool IsFitPageName(const QString& name);

// The page name that a browser window's title gives: the title without its
// line breaks (CR, LF, VT, FF, NEL and the Unicode line and paragraph
// separators), so a title never becomes two lines of the page list or of the
// settings file, nor a name that an editor shows on two lines.
QString PageNameFromTitle(const QString& title);

}  // namespace registry
