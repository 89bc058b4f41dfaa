#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QWidget>

namespace wadrin::test {

// Every visible top-level message box, the error box included.
inline QList<QMessageBox*> openMessageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
    }
    return boxes;
}

}  // namespace wadrin::test
