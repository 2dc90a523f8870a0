#include "mainwindow/QtUserDialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace mainwindow {

namespace {

const QString kBoxTitle = QStringLiteral("ぴこみけ");
// Room beside the title for the window manager's icon and buttons, so that
// a box of a short text (the start box of one page) shows its title whole.
constexpr int kTitleRoom = 200;

}  // namespace

std::unique_ptr<QMessageBox> QtUserDialogs::NewMessageBox(const QString& text, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, kBoxTitle, text,
                                             QMessageBox::Ok, parent);
    if (auto* layout = qobject_cast<QGridLayout*>(box->layout())) {
        const int width = box->fontMetrics().horizontalAdvance(kBoxTitle) + kTitleRoom;
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                        layout->rowCount(), 0, 1, layout->columnCount());
    }
    return box;
}

void QtUserDialogs::ShowMessage(const QString& text) {
    NewMessageBox(text, parent_)->exec();
}

std::optional<QString> QtUserDialogs::ChooseFileToOpen() {
    const QString path = QFileDialog::getOpenFileName(parent_);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace mainwindow
