/*
 * Declares the message viewer's settings column as a widget that callers fill with AddPanel and
 * then address by row index through RenamePanel, SetCheckBoxState, IsChecked and the getters. Its
 * slots turn button and check-box actions into the signals declared below. Row widgets are held in
 * four separate vectors, and the edit and remove getters check an index against their own vector
 * before using it.
 */
#ifndef TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_VIEWER_PANEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_VIEWER_PANEL_H

#include <cstdint>

#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tarnview {

// The message viewer's settings column: background colour and text alignment shared by all
// display panels, "Add Panel", and one row (check box, "Edit", "Remove") per display panel.
// It keeps no data of the display panels; it reports the user's actions through signals.
// GUI thread only.
class MsgViewerPanel : public QWidget {
    Q_OBJECT

public:
    explicit MsgViewerPanel(QWidget* parent = nullptr);
    ~MsgViewerPanel() override = default;

    void OnInitialize();
    void AddPanel(const QString& name, bool checked);
    void RenamePanel(int index, const QString& name);
    void ChangeCheckBoxText(int index, const QString& name);
    void SetCheckBoxText(QCheckBox* box, const QString& text);
    void SetCheckBoxState(int index, bool checked);
    bool IsChecked(int index);
    QCheckBox* GetCheckBox(int index);
    void SetColorAndAlignmentButtonClicked(const QString& color, int alignment);
    void ResetPosition();

    QPushButton* GetAddButton() const { return addButton; }
    QPushButton* GetWhiteButton() const { return whiteButton; }
    QPushButton* GetBlackButton() const { return blackButton; }
    QPushButton* GetLeftButton() const { return leftButton; }
    QPushButton* GetMidButton() const { return midButton; }
    QPushButton* GetRightButton() const { return rightButton; }
    // Returns nullptr for any index outside editButtons instead of reading out of range; with
    // three buttons, -1 and 3 both give nullptr while 0 to 2 give a button.
    QPushButton* GetEditButton(int index) const { return index >= 0 && index < editButtons.size() ? editButtons[index] : nullptr; }
    // Same bounds rule as GetEditButton, checked against removeButtons instead.
    QPushButton* GetRemoveButton(int index) const
    {
        return index >= 0 && index < removeButtons.size() ? removeButtons[index] : nullptr;
    }
    // Counts entries in rows only; the edit and remove getters check their own vectors, not this
    // count.
    int RowCount() const { return rows.size(); }
    Qt::Alignment GetAlignment() const { return alignment; }
    QString GetBackgroundColor() const { return backgroundColor; }

signals:
    void DisplayPanel(int32_t position, bool visible);
    void RemoveSelectMsg(int32_t position);
    void EditSelectMsg(int32_t position, const QString& panelName);
    void SigBackgroudColorChange(const QString& color);
    void SetAlignment(const Qt::Alignment& alignment);
    void SignalUpdateRecord(int32_t pos, bool visible);

public slots:
    void ShowDisplayView(int32_t state);
    void RemovePanel();
    void EditPanel();
    void SlotChangeColor();
    void SetComponentAlignment();

private:
    void CreateComponent();
    void InitScrollArea();
    void CreateButtonGroup();
    void SetupUi();
    void SetScrollArea();
    void PushButtonConnect();

    // Widget tree; all are Qt children of this widget (the pointers do not own).
    QVBoxLayout* outerLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* settingsLayout = nullptr;
    QHBoxLayout* colorRowLayout = nullptr;
    QHBoxLayout* colorFrameLayout = nullptr;
    QHBoxLayout* alignmentRowLayout = nullptr;
    QHBoxLayout* alignmentFrameLayout = nullptr;
    QVBoxLayout* dataLayout = nullptr;
    QHBoxLayout* addRowLayout = nullptr;
    QVBoxLayout* rowListLayout = nullptr;
    QLabel* settingsTitle = nullptr;
    QLabel* colorLabel = nullptr;
    QFrame* colorFrame = nullptr;
    QPushButton* whiteButton = nullptr;
    QPushButton* blackButton = nullptr;
    QLabel* alignmentLabel = nullptr;
    QFrame* alignmentFrame = nullptr;
    QPushButton* leftButton = nullptr;
    QPushButton* midButton = nullptr;
    QPushButton* rightButton = nullptr;
    QLabel* dataTitle = nullptr;
    QPushButton* addButton = nullptr;
    QButtonGroup* colorGroup = nullptr;
    QButtonGroup* alignmentGroup = nullptr;
    QWidget* mainWidget = nullptr;

    // Starts with no alignment flags set; GetAlignment returns that empty value until the member
    // is changed.
    Qt::Alignment alignment = Qt::Alignment();
    // Colour name the panel starts with, returned by GetBackgroundColor until changed.
    QString backgroundColor = "white";
    QScrollArea* scrollArea = nullptr;
    // Sizes in pixels: two 28-pixel-wide swatches take 56 of a 68-pixel colour frame, and three
    // 50-pixel alignment buttons take 150 of a 154-pixel alignment frame.
    QSize swatchSize {28, 20};
    QSize alignmentButtonSize {50, 20};
    QSize colorFrameSize {68, 24};
    QSize alignmentFrameSize {154, 24};
    // Per-row widgets; rows, checkBoxes, editButtons and removeButtons are separate vectors, each
    // read by its own getter or by RowCount.
    QVector<QWidget*> rows;
    QVector<QCheckBox*> checkBoxes;
    QVector<QPushButton*> editButtons;
    QVector<QPushButton*> removeButtons;
};

}  // namespace tarnview

#endif
