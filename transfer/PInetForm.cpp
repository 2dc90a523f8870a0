/*
 * Lays out the status window and keeps it in step with the engine's StatusRows. The constructor
 * makes the widgets of all sixteen rows, fills them from the present data and then connects to the
 * rows' two signals. A signal names only what changed; ShowLabel and ShowProgress read the value
 * back from the rows. The form keeps a reference to those rows, so they must live as long as it
 * does.
 */
#include "transfer/PInetForm.h"

#include <QLabel>
#include <QProgressBar>

#include "forms/ScreenPlacement.h"
#include "platform/core/Twips.h"
#include "transfer/TransferEngine.h"

namespace transfer {

using platform::TwipsToPixels;

namespace {

// A twip is 1/1440 inch, so at 96 dpi a row step of 240 twips is 16 pixels.
constexpr int kWidthTwips = 11970;
constexpr int kHeightTwips = 5040;
constexpr int kRowStepTwips = 240;

// The name is also the start of the widget's object name. No height is given, as it follows from
// the font, the text or the row step.
struct ColumnPlace {
    const char* name;
    int leftTwips;
    int widthTwips;
};

// Left to right, in the order of transfer::Column.
constexpr ColumnPlace kColumns[kColumnCount] = {
    {"StateLabel", 120, 1455},
    {"AITLabel", 1560, 975},
    {"ByteLabel", 2640, 1695},
    {"URLLabel", 4440, 3900},
};

// The body's size and its bar, right of the URL label.
constexpr ColumnPlace kSizePlace{"SizeLabel", 8460, 1455};
constexpr ColumnPlace kBarPlace{"ProgressBar", 10020, 1830};

// Rows 1 to 8 and 9 to 16 form two blocks with a wider gap between them.
int RowTopTwips(int row) {
    // Row 8 starts at 120 + 240 * 7 = 1800 and row 9 at 2160, a step of 360 instead of 240.
    return row <= 8 ? 120 + kRowStepTwips * (row - 1) : 2160 + kRowStepTwips * (row - 9);
}

QFont StatusFont() {
    QFont font;
    // The design's face first, then Japanese gothic faces found on Linux.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    // Used for the choice of a substitute when none of the listed families is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(true);
    return font;
}

}  // namespace

PInetForm::PInetForm(const TransferEngine& engine, QWidget* parent)
    : QWidget(parent), rows_(engine.Rows()) {
    setWindowTitle(QStringLiteral("しんこうじょうきょう"));
    resize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
    forms::KeepInsideScreen(*this);
    const QFont font = StatusFont();
    for (int row = 1; row <= StatusRows::kRowCount; ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            const ColumnPlace& place = kColumns[column];
            auto* label = new QLabel(this);
            // Column name and row number together, such as "AITLabel3".
            label->setObjectName(QStringLiteral("%1%2").arg(place.name).arg(row));
            label->setFont(font);
            // The first column grows with its text; the others keep their
            // width and wrap words, growing downwards.
            label->setWordWrap(column != int(Column::StateLabel));
            // The size hint depends on the font, so the font has to be set before this.
            label->setGeometry(TwipsToPixels(place.leftTwips), TwipsToPixels(RowTopTwips(row)),
                               TwipsToPixels(place.widthTwips), label->sizeHint().height());
            // Must be stored before ShowLabel runs, which finds the label through this array.
            labels_[row - 1][column] = label;
            ShowLabel(row, Column(column));
        }
        const int top = TwipsToPixels(RowTopTwips(row));
        auto* size = new QLabel(this);
        size->setObjectName(QStringLiteral("%1%2").arg(kSizePlace.name).arg(row));
        size->setFont(font);
        size->setGeometry(TwipsToPixels(kSizePlace.leftTwips), top,
                          TwipsToPixels(kSizePlace.widthTwips), size->sizeHint().height());
        sizeLabels_[row - 1] = size;
        auto* bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("%1%2").arg(kBarPlace.name).arg(row));
        bar->setRange(0, 100);
        bar->setFormat(QStringLiteral("%p%"));
        bar->setGeometry(TwipsToPixels(kBarPlace.leftTwips), top,
                         TwipsToPixels(kBarPlace.widthTwips), TwipsToPixels(kRowStepTwips) - 2);
        bars_[row - 1] = bar;
        ShowProgress(row);
    }
    // Connected last, when every widget that the slots look up exists.
    connect(&rows_, &StatusRows::LabelChanged, this, &PInetForm::ShowLabel);
    connect(&rows_, &StatusRows::ProgressChanged, this, &PInetForm::ShowProgress);
}

QLabel* PInetForm::Label(int row, Column column) const {
    // Rows count from 1 and the array from 0; at() throws for a row outside 1 to 16.
    return labels_.at(row - 1).at(int(column));
}

void PInetForm::ShowLabel(int row, Column column) {
    const StatusLabel& shown = rows_.Label(row, column);
    QLabel* label = Label(row, column);
    label->setText(shown.text);
    // Changes a copy of the label's own palette, so its other colours stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(shown.colour.r, shown.colour.g, shown.colour.b));
    label->setPalette(palette);
    if (column == Column::StateLabel) {
        label->adjustSize();
    } else {
        label->resize(label->width(), label->heightForWidth(label->width()));
    }
    // Paints now instead of at the next turn of the event loop, so each change is visible even
    // while the engine is busy.
    label->repaint();
}

void PInetForm::ShowProgress(int row) {
    const SlotProgress& progress = rows_.Progress(row);
    const int percent = PercentOf(progress);
    sizeLabels_[row - 1]->setText(SizeText(progress));
    // No bar for a size not known: it would have to show a share it cannot know.
    QProgressBar* bar = bars_[row - 1];
    // A share of 0 still shows an empty bar; only -1, an unknown size, hides it.
    bar->setVisible(percent >= 0);
    if (percent >= 0) {
        bar->setValue(percent);
    }
}

}  // namespace transfer
