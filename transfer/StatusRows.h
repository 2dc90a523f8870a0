#pragma once

#include <QObject>
#include <QString>
#include <array>

namespace transfer {

// A label colour as red, green, blue.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kInUseColour{0, 0, 192};
inline constexpr Rgb kHeldColour{192, 64, 0};
inline constexpr Rgb kFaultColour{96, 96, 0};

struct StatusLabel {
    QString text;
    Rgb colour;
    bool operator==(const StatusLabel&) const = default;
};

// The four labels of a status row, left to right.
enum class Column { StateLabel, AITLabel, ByteLabel, URLLabel };
inline constexpr int kColumnCount = 4;

// How far a slot's body has come: the bytes received and the size its
// response announced, -1 while that is not known.
struct SlotProgress {
    qint64 received = 0;
    qint64 total = -1;
    bool operator==(const SlotProgress&) const = default;
};

// The share of the body received, 0 to 100; -1 when its size is not known.
int PercentOf(const SlotProgress& progress);
// "／" + the announced size + " byte", shown beside the row's byte label;
// empty when the size is not known.
QString SizeText(const SlotProgress& progress);

// "Sock" + the slot number in at least two digits + ":" + `suffix`.
QString SockText(int slot, const QString& suffix);

// The status window's rows as data: one row per slot number 1 to 16, four
// labels each, starting with the design texts. Every change is announced at
// once, so a view repaints the label before the next one is touched.
class StatusRows : public QObject {
    Q_OBJECT

  public:
    static constexpr int kRowCount = 16;

    explicit StatusRows(QObject* parent = nullptr);

    const StatusLabel& Label(int row, Column column) const;
    void Set(int row, Column column, const QString& text, Rgb colour);
    void SetText(int row, Column column, const QString& text);
    void SetColour(int row, Column column, Rgb colour);
    // The state label's text for a component state: SockText(row, state).
    void SetState(int row, int state);

    const SlotProgress& Progress(int row) const;
    // Announced only when it differs from what the row shows.
    void SetProgress(int row, const SlotProgress& progress);

  signals:
    void LabelChanged(int row, transfer::Column column);
    void ProgressChanged(int row);

  private:
    StatusLabel& At(int row, Column column);

    std::array<std::array<StatusLabel, kColumnCount>, kRowCount> rows_;
    std::array<SlotProgress, kRowCount> progress_;
    // The state texts made so far: every transfer reports a dozen states, and
    // the same texts come again and again.
    static constexpr int kKeptStates = 16;
    std::array<std::array<QString, kKeptStates>, kRowCount> stateTexts_;
};

}  // namespace transfer
