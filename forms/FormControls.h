#pragma once

#include <QRect>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace forms {

// The controls of a window laid out by hand, each placed at `twips`: left,
// top, width and height in twips.

// A label whose text is centred vertically on its left.
QLabel* NewLabel(QWidget* parent, const QString& text, const QRect& twips);

// A one-line text box; an empty `toolTip` shows none.
QLineEdit* NewTextBox(QWidget* parent, const QString& name, const QRect& twips,
                      const QString& toolTip = QString());

// A check box with its caption on the right.
QCheckBox* NewCheckBox(QWidget* parent, const QString& caption, const QString& name,
                       const QRect& twips);

// A push button that is never a dialog's default, so Enter in a field presses
// nothing.
QPushButton* NewButton(QWidget* parent, const QString& caption, const QString& name,
                       const QRect& twips);

}  // namespace forms
