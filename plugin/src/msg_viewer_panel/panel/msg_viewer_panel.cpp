/*
 * Builds the message viewer's settings widget: two background-colour swatches, three alignment
 * buttons and a list of rows, one per display panel, each with a checkbox, an Edit button and a
 * Remove button. OnInitialize must run first: it creates the widgets, groups the buttons, lays
 * them out and connects them, in that order. Each row's widgets are stored at the same index in
 * the parallel lists rows, checkBoxes, editButtons and removeButtons, and each carries that index
 * as its "position" property. User actions become signals that carry the position or the chosen
 * colour or alignment.
 */
#include "msg_viewer_panel/panel/msg_viewer_panel.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/views/tool_tips.h"

namespace tarnview {

namespace {
// Pixel width a row's checkbox text may take; longer names are elided, while the full name is kept
// in the displayText property and the tooltip.
const int kRowTextWidth = 140;
const char* const kSettingsStyleSheet = ":/Msgviewerqrc/assets/qss/MsgViewer.qss";
// Dynamic property names that tie a row's widgets to its position, its full text and a swatch's
// colour.
const char* const kSettingsPosition = "position";
const char* const kDisplayText = "displayText";
const char* const kColor = "color";
}  // namespace

MsgViewerPanel::MsgViewerPanel(QWidget* parent) : QWidget(parent) {}

// The order matters: the button groups and SetupUi use widgets and layouts that CreateComponent
// makes, and PushButtonConnect needs the buttons to exist.
void MsgViewerPanel::OnInitialize()
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName("MsgViewerPanel");
    CommonHelper::SetStyleSheet(kSettingsStyleSheet, this);
    CreateComponent();
    CreateButtonGroup();
    SetupUi();
    PushButtonConnect();
}

void MsgViewerPanel::InitScrollArea()
{
    scrollArea = new QScrollArea(this);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable content follows the area's width, so with the horizontal bar off the rows never
    // scroll sideways.
    scrollArea->setWidgetResizable(true);
    scrollArea->setAttribute(Qt::WA_StyledBackground);
}

void MsgViewerPanel::CreateComponent()
{
    InitScrollArea();
    settingsTitle = new QLabel(this);
    colorLabel = new QLabel(this);
    colorFrame = new QFrame(this);
    whiteButton = new QPushButton(colorFrame);
    blackButton = new QPushButton(colorFrame);
    alignmentLabel = new QLabel(this);
    alignmentFrame = new QFrame(this);
    leftButton = new QPushButton(alignmentFrame);
    midButton = new QPushButton(alignmentFrame);
    rightButton = new QPushButton(alignmentFrame);
    dataTitle = new QLabel(this);
    addButton = new QPushButton(this);
    // Layouts given a frame install themselves on it; the parentless ones are adopted once SetupUi
    // nests them, and mainLayout is installed on mainWidget in SetScrollArea.
    colorFrameLayout = new QHBoxLayout(colorFrame);
    colorRowLayout = new QHBoxLayout();
    alignmentFrameLayout = new QHBoxLayout(alignmentFrame);
    alignmentRowLayout = new QHBoxLayout();
    settingsLayout = new QVBoxLayout();
    addRowLayout = new QHBoxLayout();
    rowListLayout = new QVBoxLayout();
    dataLayout = new QVBoxLayout();
    mainLayout = new QVBoxLayout();
}

void MsgViewerPanel::CreateButtonGroup()
{
    // Each group is exclusive by default, so checking one swatch or alignment button unchecks the
    // others in its group.
    colorGroup = new QButtonGroup(this);
    colorGroup->addButton(whiteButton, 1);
    colorGroup->addButton(blackButton, 2);
    alignmentGroup = new QButtonGroup(this);
    alignmentGroup->addButton(leftButton, 1);
    alignmentGroup->addButton(midButton, 2);
    alignmentGroup->addButton(rightButton, 3);
}

void MsgViewerPanel::SetupUi()
{
    settingsTitle->setObjectName("DisplaySettings");
    settingsTitle->setText("Display Settings");
    colorLabel->setObjectName("backgroundColor");
    colorLabel->setText("Background Color");
    colorFrame->setObjectName("ColorFrame");
    colorFrame->setFixedSize(colorFrameSize);
    whiteButton->setObjectName("WhiteButton");
    whiteButton->setFixedSize(swatchSize);
    whiteButton->setCheckable(true);
    whiteButton->setChecked(true);
    // SlotChangeColor emits this property's string, and SetColorAndAlignmentButtonClicked matches
    // the same two strings, so they must stay in step.
    whiteButton->setProperty(kColor, QString("white"));
    blackButton->setObjectName("BlackButton");
    blackButton->setFixedSize(swatchSize);
    blackButton->setCheckable(true);
    blackButton->setProperty(kColor, QString("#0F0F0F"));
    alignmentLabel->setObjectName("Alignment");
    alignmentLabel->setText("Alignment");
    alignmentFrame->setObjectName("AlignmentFrame");
    alignmentFrame->setFixedSize(alignmentFrameSize);
    const struct {
        QPushButton* button;
        const char* name;
        const char* icon;
    } alignments[] = {{leftButton, "LeftButton", ":/assets/image/Alignleft.png"},
                      {midButton, "MidButton", ":/assets/image/centeralign.png"},
                      {rightButton, "RightButton", ":/assets/image/Alignright.png"}};
    for (const auto& entry : alignments) {
        entry.button->setObjectName(entry.name);
        entry.button->setIcon(QIcon(entry.icon));
        entry.button->setFixedSize(alignmentButtonSize);
        entry.button->setCheckable(true);
    }
    leftButton->setChecked(true);
    dataTitle->setObjectName("DataDisplay");
    dataTitle->setText("Data Display");
    addButton->setObjectName("AddPanelButton");
    addButton->setText("Add Panel");

    colorFrameLayout->addWidget(whiteButton);
    colorFrameLayout->addWidget(blackButton);
    colorFrameLayout->setSpacing(6);
    colorFrameLayout->setContentsMargins(2, 2, 6, 2);
    colorRowLayout->addWidget(colorLabel);
    colorRowLayout->addStretch();
    colorRowLayout->addWidget(colorFrame);
    colorRowLayout->setSpacing(0);
    alignmentFrameLayout->addWidget(leftButton);
    alignmentFrameLayout->addWidget(midButton);
    alignmentFrameLayout->addWidget(rightButton);
    alignmentFrameLayout->setSpacing(0);
    alignmentFrameLayout->setContentsMargins(2, 2, 2, 2);
    alignmentRowLayout->addWidget(alignmentLabel);
    alignmentRowLayout->addWidget(alignmentFrame);
    alignmentRowLayout->setSpacing(0);
    alignmentRowLayout->setContentsMargins(0, 0, 0, 0);
    settingsLayout->addWidget(settingsTitle);
    settingsLayout->addLayout(colorRowLayout);
    settingsLayout->addLayout(alignmentRowLayout);
    settingsLayout->setSpacing(20);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    addRowLayout->addWidget(addButton);
    addRowLayout->addStretch();
    rowListLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->addWidget(dataTitle);
    dataLayout->addLayout(addRowLayout);
    dataLayout->addLayout(rowListLayout);
    dataLayout->setSpacing(16);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(settingsLayout);
    mainLayout->addLayout(dataLayout);
    mainLayout->addStretch();
    mainLayout->setSpacing(24);
    mainLayout->setContentsMargins(12, 17, 12, 8);
    // Must run after mainLayout holds everything, since it hands that layout to the scrolled
    // widget.
    SetScrollArea();
}

void MsgViewerPanel::SetScrollArea()
{
    outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(scrollArea);
    // Created without a parent; setWidget gives the scroll area ownership of it.
    mainWidget = new QWidget();
    mainWidget->setObjectName("mainWidget");
    mainWidget->setLayout(mainLayout);
    scrollArea->setWidget(mainWidget);
}

void MsgViewerPanel::PushButtonConnect()
{
    connect(whiteButton, &QPushButton::clicked, this, &MsgViewerPanel::SlotChangeColor);
    connect(blackButton, &QPushButton::clicked, this, &MsgViewerPanel::SlotChangeColor);
    connect(leftButton, &QPushButton::clicked, this, &MsgViewerPanel::SetComponentAlignment);
    connect(midButton, &QPushButton::clicked, this, &MsgViewerPanel::SetComponentAlignment);
    connect(rightButton, &QPushButton::clicked, this, &MsgViewerPanel::SetComponentAlignment);
}

void MsgViewerPanel::AddPanel(const QString& name, bool checked)
{
    // Rows cannot be added until CreateComponent has made the row list layout.
    if (rowListLayout == nullptr) {
        return;
    }
    auto* row = new QWidget(this);
    rows.append(row);
    auto* rowLayout = new QHBoxLayout(row);
    // The row list layout holds only rows, so its count before the add is the new row's index:
    // with two rows present, the new one gets position 2.
    const int position = rowListLayout->count();
    auto* box = new QCheckBox(row);
    checkBoxes.append(box);
    box->setProperty(kSettingsPosition, position);
    // The state is set before stateChanged is connected, so a restored checked row does not emit
    // DisplayPanel here.
    box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    SetCheckBoxText(box, name);
    auto* edit = new QPushButton("Edit", row);
    edit->setObjectName("EditButton");
    auto* remove = new QPushButton("Remove", row);
    remove->setObjectName("RemoveButton");
    editButtons.append(edit);
    removeButtons.append(remove);
    edit->setProperty(kSettingsPosition, position);
    remove->setProperty(kSettingsPosition, position);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    rowLayout->addWidget(box);
    rowLayout->addStretch();
    rowLayout->addLayout(buttons);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowListLayout->addWidget(row);
    connect(box, &QCheckBox::stateChanged, this, &MsgViewerPanel::ShowDisplayView);
    connect(remove, &QPushButton::clicked, this, &MsgViewerPanel::RemovePanel);
    connect(edit, &QPushButton::clicked, this, &MsgViewerPanel::EditPanel);
}

// Same as ChangeCheckBoxText; an index outside the list is ignored because GetCheckBox returns
// null.
void MsgViewerPanel::RenamePanel(int index, const QString& name)
{
    SetCheckBoxText(GetCheckBox(index), name);
}

void MsgViewerPanel::ChangeCheckBoxText(int index, const QString& name)
{
    SetCheckBoxText(GetCheckBox(index), name);
}

void MsgViewerPanel::SetCheckBoxText(QCheckBox* box, const QString& text)
{
    if (box == nullptr) {
        return;
    }
    box->setProperty(kDisplayText, text);
    box->setToolTip(PlainToolTip(ToolTipFeedLine(text)));
    QFontMetrics metrics(box->font());
    QString shown = text;
    // Text that fits is shown as is; a name measuring, say, 200 pixels is cut to 140 pixels ending
    // in an ellipsis.
    if (metrics.boundingRect(text).width() > kRowTextWidth) {
        shown = metrics.elidedText(text, Qt::ElideRight, kRowTextWidth);
    }
    box->setText(shown);
}

void MsgViewerPanel::SetCheckBoxState(int index, bool checked)
{
    if (index < 0 || index >= checkBoxes.size() || checkBoxes[index] == nullptr) {
        return;
    }
    QCheckBox* box = checkBoxes[index];
    const Qt::CheckState target = checked ? Qt::Checked : Qt::Unchecked;
    // No change means no signal, so a repeated call emits nothing.
    if (box->checkState() == target) {
        return;
    }
    // Blocking signals stops ShowDisplayView from emitting DisplayPanel; callers are told through
    // SignalUpdateRecord instead.
    box->blockSignals(true);
    box->setCheckState(target);
    box->blockSignals(false);
    emit SignalUpdateRecord(index, checked);
}

bool MsgViewerPanel::IsChecked(int index)
{
    QCheckBox* box = GetCheckBox(index);
    return box != nullptr && box->checkState() == Qt::Checked;
}

QCheckBox* MsgViewerPanel::GetCheckBox(int index)
{
    if (index < 0 || index >= checkBoxes.size()) {
        return nullptr;
    }
    return checkBoxes[index];
}

void MsgViewerPanel::ResetPosition()
{
    if (rowListLayout == nullptr) {
        return;
    }
    // The smaller of the two counts keeps the loop inside checkBoxes even if the layout holds more
    // items than that list.
    const int count = std::min(rowListLayout->count(), static_cast<int>(checkBoxes.size()));
    for (int i = 0; i < count; ++i) {
        checkBoxes[i]->setProperty(kSettingsPosition, i);
        editButtons[i]->setProperty(kSettingsPosition, i);
        removeButtons[i]->setProperty(kSettingsPosition, i);
    }
}

void MsgViewerPanel::RemovePanel()
{
    QObject* button = sender();
    if (button == nullptr) {
        return;
    }
    bool ok = false;
    // The position is read from the clicked button, so the rows must have been renumbered after
    // every earlier removal.
    const int p = button->property(kSettingsPosition).toInt(&ok);
    if (!ok || p < 0 || p >= rows.size()) {
        return;
    }
    QWidget* row = rows[p];
    // The row must leave the layout before ResetPosition, which reads the layout's count.
    rowListLayout->removeWidget(row);
    row->hide();
    rows.remove(p);
    checkBoxes.remove(p);
    editButtons.remove(p);
    removeButtons.remove(p);
    // The row holds the button whose click is being handled: it goes once that returns.
    row->deleteLater();
    // Later rows shift down: removing position 1 of rows 0, 1 and 2 leaves the old row 2 at
    // position 1, and the removed index is then emitted so the owner can drop its matching entry.
    ResetPosition();
    emit RemoveSelectMsg(p);
}

void MsgViewerPanel::EditPanel()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button == nullptr) {
        return;
    }
    const int p = button->property(kSettingsPosition).toInt();
    QCheckBox* box = GetCheckBox(p);
    if (box == nullptr) {
        return;
    }
    // Sends the full name from displayText, not the possibly elided checkbox text.
    emit EditSelectMsg(p, box->property(kDisplayText).toString());
}

void MsgViewerPanel::ShowDisplayView(int32_t state)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (box == nullptr) {
        return;
    }
    // A partially checked state counts as hidden.
    emit DisplayPanel(box->property(kSettingsPosition).toInt(), state == Qt::Checked);
}

void MsgViewerPanel::SlotChangeColor()
{
    QObject* button = sender();
    if (button == nullptr) {
        return;
    }
    // Emits even when the already chosen swatch is clicked again.
    backgroundColor = button->property(kColor).toString();
    emit SigBackgroudColorChange(backgroundColor);
}

void MsgViewerPanel::SetComponentAlignment()
{
    QObject* button = sender();
    // A sender that is none of the three buttons leaves the alignment unchanged, but it is still
    // emitted.
    if (button == leftButton) {
        alignment = Qt::AlignLeft;
    } else if (button == midButton) {
        alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    } else if (button == rightButton) {
        alignment = Qt::AlignRight;
    }
    emit SetAlignment(alignment);
}

// Restores a saved colour and alignment by clicking the matching buttons, which updates their
// checked state and runs the same slots and signals as a user click; values that match no button
// leave the current choice as it is.
void MsgViewerPanel::SetColorAndAlignmentButtonClicked(const QString& color, int alignmentValue)
{
    if (whiteButton == nullptr) {
        return;
    }
    if (color == "white") {
        whiteButton->click();
    } else if (color == "#0F0F0F") {
        blackButton->click();
    }
    if (alignmentValue == Qt::AlignLeft) {
        leftButton->click();
    } else if (alignmentValue == static_cast<int>(Qt::AlignHCenter | Qt::AlignVCenter)) {
        midButton->click();
    } else if (alignmentValue == Qt::AlignRight) {
        rightButton->click();
    }
}

}  // namespace tarnview
