#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QList>
#include <QWidget>
#include <string>

// The rules that a hand-placed window's controls follow, as assertions that
// name the controls they find out of place.

// A label by its text, another control by its object name.
inline std::string NameOf(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    return (label ? label->text() : widget->objectName()).toStdString();
}

// `upper` sits above `lower`, both starting at one left edge.
inline testing::AssertionResult SitsAbove(const QWidget* upper, const QWidget* lower) {
    const QRect a = upper->geometry();
    const QRect b = lower->geometry();
    if (a.left() == b.left() && a.bottom() < b.top()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << NameOf(upper) << " is not above " << NameOf(lower);
}

// `left` sits left of `right` on one row: the same top and height.
inline testing::AssertionResult SitsLeftOf(const QWidget* left, const QWidget* right) {
    const QRect a = left->geometry();
    const QRect b = right->geometry();
    if (a.top() == b.top() && a.height() == b.height() && a.right() < b.left()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << NameOf(left) << " is not left of " << NameOf(right) << " on its row";
}

// Every one of `controls` lies inside `window` and none overlaps another.
inline testing::AssertionResult InsideWithoutOverlaps(const QWidget& window,
                                                      const QList<QWidget*>& controls) {
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (!window.rect().contains(controls[i]->geometry())) {
            return testing::AssertionFailure() << NameOf(controls[i]) << " reaches outside";
        }
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->geometry().intersects(controls[j]->geometry())) {
                return testing::AssertionFailure()
                       << NameOf(controls[i]) << " overlaps " << NameOf(controls[j]);
            }
        }
    }
    return testing::AssertionSuccess();
}

// The whole text of `control` shows: a label's, a check box's with its box,
// or a drop-down list's longest entry with its button.
inline testing::AssertionResult TextFits(const QWidget* control) {
    if (control->width() >= control->sizeHint().width() &&
        control->height() >= control->sizeHint().height()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << NameOf(control) << " is cut off";
}
