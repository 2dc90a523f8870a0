/*
 * Creates child controls at fixed positions: each function converts its twips rectangle to pixels
 * once, at creation, and no layout moves the control afterwards. A non-null parent owns the
 * control and deletes it with itself; with a null parent the caller owns it.
 */
#include "forms/FormControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/core/Twips.h"

namespace forms {

using platform::TwipsToPixels;

QLabel* NewLabel(QWidget* parent, const QString& text, const QRect& twips) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(TwipsToPixels(twips));
    return label;
}

QLineEdit* NewTextBox(QWidget* parent, const QString& name, const QRect& twips,
                      const QString& toolTip) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setToolTip(toolTip);
    box->setGeometry(TwipsToPixels(twips));
    return box;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& caption, const QString& name,
                       const QRect& twips) {
    auto* box = new QCheckBox(caption, parent);
    // The object name is not shown to the user; it lets findChild on the parent locate the
    // control.
    box->setObjectName(name);
    box->setGeometry(TwipsToPixels(twips));
    return box;
}

QPushButton* NewButton(QWidget* parent, const QString& caption, const QString& name,
                       const QRect& twips) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Qt turns autoDefault on for buttons inside a QDialog, so it must be switched off explicitly.
    button->setAutoDefault(false);
    button->setGeometry(TwipsToPixels(twips));
    return button;
}

}  // namespace forms
