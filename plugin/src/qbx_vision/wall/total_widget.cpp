/*
 * Assembles the video wall panel. AssociatedWidget wraps one TotalWidget with margins and forwards
 * its VideosWidget's new-cell and delete signals. TotalWidget puts a bar with Add, Set Name, the
 * evaluation entrance, a total label and a page switcher above the VideosWidget. After each add,
 * delete, page change or mode switch, the label, arrows and Add button are refreshed from the
 * VideosWidget's count and page. The cell count is capped at 30, and Set Name reloads and runs the
 * rename dialog modally. Init must create the child widgets before SetupUi and Build, which lay
 * them out and query them.
 */
#include "qbx_vision/wall/total_widget.h"

#include <QIcon>

#include "qbx_vision/evaluation/evaluate_entrance_widget.h"
#include "qbx_vision/wall/title_bar.h"
#include "qbx_vision/wall/topic_rename_dialog.h"

namespace tarnview {

namespace {
// Upper limit of video cells; Add stays disabled once it is reached.
const int kMaxCells = 30;
const char* const kLeftIcon = ":/videoqrc/assets/image/ic_left.png";
const char* const kLeftDisabledIcon = ":/videoqrc/assets/image/ic_left_disable.png";
const char* const kRightIcon = ":/videoqrc/assets/image/ic_right.png";
const char* const kRightDisabledIcon = ":/videoqrc/assets/image/ic_right_disable.png";
// Applied at each opening, so the dialog always reappears at this position and size even after the
// user moved it.
const QRect kRenameDialogGeometry(685, 275, 624, 530);
} // namespace

AssociatedWidget::AssociatedWidget(QWidget* parent) : QWidget(parent) {}

void AssociatedWidget::Init()
{
    // The TotalWidget is initialised before connecting, because its VideosWidget exists only after
    // Init.
    totalWidget = new TotalWidget(this);
    totalWidget->Init();
    // Signal-to-signal forwarding, so listeners of this widget need not reach the inner
    // VideosWidget.
    connect(totalWidget->GetVideosWidget(), &VideosWidget::GeneratedNewItemWidget, this,
            &AssociatedWidget::GeneratedNewItemWidget);
    connect(totalWidget->GetVideosWidget(), &VideosWidget::DeleteWidget, this, &AssociatedWidget::DeleteItemWidget);
    setContentsMargins(4, 12, 4, 4);
    mainLayout.setContentsMargins(0, 0, 0, 0);
    mainLayout.setSpacing(0);
    mainLayout.addWidget(totalWidget);
    setLayout(&mainLayout);
    setAttribute(Qt::WA_StyledBackground);
    LoadVideoWallStyleSheet(*this);
}

int AssociatedWidget::GetVideoCount() const
{
    // Returns 0 before Init has created the TotalWidget.
    return totalWidget == nullptr ? 0 : totalWidget->GetVideoCount();
}

void AssociatedWidget::AddVideoWidget()
{
    if (totalWidget != nullptr) {
        totalWidget->AddVideoWidget();
    }
}

TotalWidget::TotalWidget(QWidget* parent) : QWidget(parent) {}

void TotalWidget::Init()
{
    videosWidget = new VideosWidget(this);
    videosWidget->Init();
    evaluateEntrance = new EvaluateEntranceWidget(this);
    evaluateEntrance->Initialize();
    topicRenameDialog = new TopicRenameDialog(this);
    // The dialog gets the VideosWidget, so Save refreshes the wall's names.
    topicRenameDialog->Initialize(videosWidget);
    SetupUi();
    Build();
}

void TotalWidget::SetupUi()
{
    addBt.setText("Add");
    addBt.setObjectName("addBt");
    setNameBt.setText("Set Name");
    setNameBt.setObjectName("setNameBt");
    countLab.setText("Total: 0");
    countLab.setObjectName("countLab");
    switchLab.setText("1");
    switchLab.setObjectName("switchLab");
    leftBt.setObjectName("leftBt");
    leftBt.setToolTip("Previous");
    rightBt.setObjectName("rightBt");
    rightBt.setToolTip("Next");
}

void TotalWidget::Build()
{
    barLayout.setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    mainLayout.setSpacing(0);
    barLayout.addWidget(&addBt);
    barLayout.addSpacing(8);
    barLayout.addWidget(&setNameBt);
    barLayout.addSpacing(8);
    barLayout.addWidget(evaluateEntrance);
    barLayout.addSpacing(8);
    barLayout.addWidget(&countLab);
    // The zero-factor stretch gets no spare width while the factor-20 one is present. The switcher
    // therefore sits 47 pixels after the total label, and the spare width goes to its right.
    barLayout.addStretch(0);
    barLayout.addSpacing(47);
    barLayout.addWidget(&leftBt);
    barLayout.addSpacing(7);
    barLayout.addWidget(&switchLab);
    barLayout.addSpacing(7);
    barLayout.addWidget(&rightBt);
    barLayout.addStretch(20);
    mainLayout.addLayout(&barLayout);
    mainLayout.addWidget(videosWidget);
    mainLayout.setContentsMargins(0, 0, 0, 0);
    setLayout(&mainLayout);
    LoadVideoWallStyleSheet(*this);
    connect(&addBt, &QPushButton::clicked, this, &TotalWidget::AddVideoWidget);
    connect(&rightBt, &QPushButton::clicked, this, &TotalWidget::WidgetNextPage);
    connect(&leftBt, &QPushButton::clicked, this, &TotalWidget::WidgetPreviousPage);
    connect(&setNameBt, &QPushButton::clicked, this, &TotalWidget::TopicRenameDialogShowUp);
    connect(videosWidget, &VideosWidget::DeleteVideoControlWidget, this, &TotalWidget::UpdateButtonAndLabel);
    UpdateSwitchLabel();
}

int TotalWidget::GetVideoCount() const
{
    return videosWidget == nullptr ? 0 : videosWidget->GetVideoNumber();
}

void TotalWidget::SetButtonIcon(const QString& path, QPushButton& button)
{
    button.setIcon(QIcon(path));
    // Records the path as a property, so the shown icon can be read back from the button.
    button.setProperty("iconPath", path);
}

void TotalWidget::AddVideoWidget()
{
    // Disabled at once against repeated clicks. At the cap it stays disabled until
    // UpdateButtonAndLabel sees a deletion.
    addBt.setEnabled(false);
    if (GetVideoCount() >= kMaxCells) {
        return;
    }
    videosWidget->Add();
    countLab.setText(QString("Total: %1").arg(GetVideoCount()));
    UpdateSwitchLabel();
    if (GetVideoCount() < kMaxCells) {
        addBt.setEnabled(true);
        // Passes false once a cell exists, while UpdateButtonAndLabel passes true when the count
        // falls back to zero.
        evaluateEntrance->UpdateEntranceButtonState(false);
    }
}

void TotalWidget::UpdateButtonAndLabel()
{
    const int count = GetVideoCount();
    if (count < kMaxCells) {
        addBt.setEnabled(true);
    }
    countLab.setText(QString("Total: %1").arg(count));
    UpdateSwitchLabel();
    if (count == 0) {
        evaluateEntrance->UpdateEntranceButtonState(true);
    }
}

void TotalWidget::UpdateSwitchLabel()
{
    // The page is cached, so the arrow handlers can step from it.
    currentPage = videosWidget->GetCurrentPage();
    const int pages = videosWidget->GetMaxPageNumber();
    // With no cells both arrows are disabled, and the switch label keeps its last text.
    if (videosWidget->GetVideoNumber() == 0) {
        leftBt.setEnabled(false);
        SetButtonIcon(kLeftDisabledIcon, leftBt);
        rightBt.setEnabled(false);
        SetButtonIcon(kRightDisabledIcon, rightBt);
        return;
    }
    // Page 2 of 3 shows "2 of 3" with both arrows enabled. A single page shows " 1 " with both
    // arrows disabled, being both first and last.
    if (pages != 1) {
        switchLab.setText(QString("%1 of %2").arg(currentPage).arg(pages));
    } else {
        leftBt.show();
        rightBt.show();
        switchLab.setText(" 1 ");
    }
    const bool first = currentPage == 1;
    leftBt.setEnabled(!first);
    SetButtonIcon(first ? kLeftDisabledIcon : kLeftIcon, leftBt);
    const bool last = currentPage == pages;
    rightBt.setEnabled(!last);
    SetButtonIcon(last ? kRightDisabledIcon : kRightIcon, rightBt);
}

void TotalWidget::WidgetNextPage()
{
    // No upper bound is checked here: the right arrow is disabled on the last page.
    videosWidget->SetPage(static_cast<unsigned int>(currentPage + 1));
    UpdateSwitchLabel();
}

void TotalWidget::WidgetPreviousPage()
{
    if (currentPage > 1) {
        videosWidget->SetPage(static_cast<unsigned int>(currentPage - 1));
    }
    UpdateSwitchLabel();
}

void TotalWidget::SwitchDisplayMode(VideosWidget::VideosWidgetState state)
{
    videosWidget->SetState(state);
    // A mode switch can change the cell count and the page layout, so both are shown again.
    countLab.setText(QString("Total: %1 ").arg(GetVideoCount()));
    UpdateSwitchLabel();
}

void TotalWidget::TopicRenameDialogShowUp()
{
    if (topicRenameDialog == nullptr) {
        return;
    }
    // The table is reloaded before each showing, and exec blocks until Save accepts or Cancel
    // rejects.
    topicRenameDialog->InitDisplayData();
    topicRenameDialog->setGeometry(kRenameDialogGeometry);
    topicRenameDialog->exec();
}

} // namespace tarnview
