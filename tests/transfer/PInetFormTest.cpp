#include "transfer/PInetForm.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

#include "EngineFixture.h"

using transfer::kBlack;
using transfer::kFaultColour;
using transfer::kHeldColour;
using transfer::kInUseColour;
using transfer::PInetForm;
using transfer::Rgb;
using transfer::StatusLabel;

namespace {

// QLabel draws plain text in the palette's WindowText role, so this is the colour the label is set
// to; CountPixels shows whether it is really painted.
Rgb ColourOf(const QLabel* label) {
    const QColor colour = label->palette().color(QPalette::WindowText);
    return {colour.red(), colour.green(), colour.blue()};
}

// Counts exact matches only. qRgb gives full opacity, and edge pixels blended with the background
// have another value, so text counts by its fully covered pixels. The area must lie inside the
// image. QRect's bottom() and right() are the last row and column inside it, hence the <= in both
// loops.
int CountPixels(const QImage& image, const QRect& area, Rgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == qRgb(colour.r, colour.g, colour.b);
        }
    }
    return count;
}

}  // namespace

class PInetFormTest : public EngineTest {
  protected:
    // Turns the engine's row and column into the form's matching accessor. Callers use the result
    // unchecked, so a new column needs its own case here.
    QLabel* Shown(const PInetForm& form, int row, Column column) {
        switch (column) {
            case Column::StateLabel:
                return form.StateLabel(row);
            case Column::AITLabel:
                return form.AITLabel(row);
            case Column::ByteLabel:
                return form.ByteLabel(row);
            case Column::URLLabel:
                return form.URLLabel(row);
        }
        return nullptr;
    }
};

TEST_F(PInetFormTest, ShowsTheEnginesRowsAtTheirPlacesAndRepaintsEachChangeAtOnce) {
    Load();
    PInetForm form(*engine);
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(form.windowTitle(), "しんこうじょうきょう");
    form.show();

    // Every change is on screen before the engine touches the next label.
    int behind = 0;
    QObject::connect(&engine->Rows(), &transfer::StatusRows::LabelChanged, &form,
                     [&](int row, Column column) {
                         const QLabel* label = Shown(form, row, column);
                         behind += label->text() != Label(row, column).text ||
                                   ColourOf(label) != Label(row, column).colour;
                     });

    // Row 1 times out, row 2 completes, row 3 fails, row 4 stays in use.
    engine->Tout = 1;
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    ASSERT_TRUE(platform::WaitUntil([&] { return engine->Slots().StartTick[1] != 0; }, 20000));
    ASSERT_TRUE(platform::WaitUntil(
        [&] { return engine->GetRequestDATA() == -1 && Status(1) == 2; }, 20000));
    engine->Tout = 60;
    ASSERT_EQ(engine->RequestURL(server.Url("/bytes/3000?close=1")), 2);
    ASSERT_TRUE(WaitForStatus(2, 2));
    ASSERT_EQ(engine->RequestURL(RefusedAddress()), 3);
    ASSERT_TRUE(WaitForStatus(3, 2));
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 4);
    ASSERT_TRUE(WaitForHolds(2));
    EXPECT_EQ(behind, 0);

    const struct {
        int row;
        Column column;
        StatusLabel shown;
    } expected[] = {
        {1, Column::AITLabel, {"TimeOut", kFaultColour}},
        {1, Column::ByteLabel, {"? byte", kBlack}},
        {1, Column::URLLabel, {server.Url("/hold"), kHeldColour}},
        {2, Column::StateLabel, {"Sock02:12", kBlack}},
        {2, Column::AITLabel, {"保持中", kHeldColour}},
        {2, Column::ByteLabel, {"Full", kHeldColour}},
        {3, Column::StateLabel, {"Sock03:11", kBlack}},
        {3, Column::AITLabel, {"エラー", kFaultColour}},
        {3, Column::ByteLabel, {"? byte", kHeldColour}},
        {4, Column::AITLabel, {"使用中", kInUseColour}},
        {4, Column::ByteLabel, {"? byte", kInUseColour}},
        {4, Column::URLLabel, {server.Url("/hold"), kInUseColour}},
        {5, Column::StateLabel, {"Sock05:(NONE)", kBlack}},
        {16, Column::AITLabel, {"待機中", kBlack}},
        {16, Column::ByteLabel, {"0 byte", kBlack}},
        {16, Column::URLLabel, {"(NONE)", kBlack}},
    };
    for (const auto& e : expected) {
        const QLabel* label = Shown(form, e.row, e.column);
        EXPECT_EQ((StatusLabel{label->text(), ColourOf(label)}), e.shown) << e.row;
    }

    // The columns line up down the rows, left to right without overlapping;
    // rows 1 to 8 and 9 to 16 form two blocks of equal steps, no less than
    // the font's size, with a wider gap between the blocks.
    const int step = form.StateLabel(2)->y() - form.StateLabel(1)->y();
    EXPECT_GE(step, QFontInfo(form.StateLabel(1)->font()).pixelSize());
    EXPECT_GT(form.StateLabel(9)->y() - form.StateLabel(8)->y(), step);
    for (int row = 1; row <= 16; ++row) {
        if (row > 1 && row != 9) {
            EXPECT_EQ(form.StateLabel(row)->y() - form.StateLabel(row - 1)->y(), step) << row;
        }
        for (int column = 0; column < transfer::kColumnCount; ++column) {
            const QLabel* label = Shown(form, row, Column(column));
            EXPECT_EQ(label->objectName(),
                      QStringList({"StateLabel", "AITLabel", "ByteLabel", "URLLabel"})[column] +
                          QString::number(row));
            EXPECT_EQ(label->y(), form.StateLabel(row)->y()) << row << " " << column;
            EXPECT_EQ(label->x(), Shown(form, 1, Column(column))->x()) << row << " " << column;
            if (column + 1 < transfer::kColumnCount) {
                EXPECT_LT(label->geometry().right(), Shown(form, row, Column(column + 1))->x())
                    << row << " " << column;
            }
            EXPECT_TRUE(form.rect().contains(label->geometry())) << row << " " << column;
            if (column == 0) {
                EXPECT_EQ(label->size(), label->sizeHint()) << row;
            } else {
                EXPECT_EQ(label->width(), Shown(form, 1, Column(column))->width());
                EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
            }
            EXPECT_TRUE(label->font().bold());
            EXPECT_EQ(label->font().pointSize(), 9);
            // The first of the Japanese gothic faces that this machine has.
            EXPECT_TRUE(label->font().families().contains(QFontInfo(label->font()).family()))
                << QFontInfo(label->font()).family().toStdString();
        }
    }

    const QImage picture = form.grab().toImage();
    EXPECT_GT(CountPixels(picture, form.AITLabel(2)->geometry(), kHeldColour), 0);
    EXPECT_GT(CountPixels(picture, form.AITLabel(3)->geometry(), kFaultColour), 0);
    EXPECT_GT(CountPixels(picture, form.URLLabel(4)->geometry(), kInUseColour), 0);
    EXPECT_EQ(CountPixels(picture, form.URLLabel(16)->geometry(), kInUseColour), 0);

    const int handedOver = Collect();
    ASSERT_GE(handedOver, 1);
    ASSERT_LE(handedOver, 3);
    EXPECT_EQ(form.StateLabel(handedOver)->text(), transfer::SockText(handedOver, "(NONE)"));
    for (const QLabel* label :
         {form.AITLabel(handedOver), form.ByteLabel(handedOver), form.URLLabel(handedOver)}) {
        EXPECT_EQ(ColourOf(label), kBlack);
    }
    EXPECT_EQ(form.AITLabel(handedOver)->text(), "待機中");
    EXPECT_EQ(behind, 0);
}

// Beside its labels, a row shows the announced size of its body and a bar of
// the share received, right of the address; a row whose size is not known
// shows neither.
TEST_F(PInetFormTest, ARowShowsTheBodysSizeAndABarOfItsShareBesideTheLabels) {
    Load();
    PInetForm form(*engine);
    form.show();
    for (int row = 1; row <= transfer::StatusRows::kRowCount; ++row) {
        EXPECT_TRUE(form.ProgressBar(row)->isHidden()) << row;
        EXPECT_EQ(form.SizeLabel(row)->text(), "") << row;
    }

    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/8?stall=2")), 1);
    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/8?stall=2&chunked=1")), 2);
    ASSERT_TRUE(platform::WaitUntil(
        [&] {
            engine->GetRequestDATA();
            return form.ByteLabel(1)->text() == "2000 byte" &&
                   form.ByteLabel(2)->text() == "2000 byte";
        },
        20000));

    EXPECT_EQ(form.SizeLabel(1)->text(), "／8000 byte");
    EXPECT_TRUE(form.ProgressBar(1)->isVisible());
    EXPECT_EQ(form.ProgressBar(1)->value(), 25);
    EXPECT_EQ(form.ProgressBar(1)->text(), "25%");
    EXPECT_EQ(form.SizeLabel(2)->text(), "");
    EXPECT_TRUE(form.ProgressBar(2)->isHidden());
    for (const QWidget* beside : {static_cast<const QWidget*>(form.SizeLabel(1)),
                                  static_cast<const QWidget*>(form.ProgressBar(1))}) {
        EXPECT_GE(beside->x(), form.URLLabel(1)->geometry().right());
        EXPECT_LE(beside->geometry().right(), form.width());
        EXPECT_EQ(beside->y(), form.URLLabel(1)->y());
    }
}
