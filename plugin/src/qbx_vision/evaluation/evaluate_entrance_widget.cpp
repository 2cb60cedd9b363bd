/*
 * Puts the evaluation entrance on the bar: a fixed-size bubble button whose clicks, like those of
 * the optional hint button, open the evaluation dialog through the manager this widget creates.
 * The manager is created without a Qt parent, so the destructor deletes it and the entrance button
 * explicitly; the hint button is parented to the bar and held through a QPointer. The hint is
 * created only when the history held no evaluation at start-up and is hidden once the manager
 * reports a written result. UpdateEntranceButtonState enables or disables the widget and the hint
 * together and swaps the bubble text.
 */
#include "qbx_vision/evaluation/evaluate_entrance_widget.h"

#include <QIcon>
#include <QPushButton>

#include "qbx_vision/evaluation/bubble_tips_button.h"
#include "qbx_vision/evaluation/evaluate_manager.h"
#include "ui_kit/tool_tip.h"

namespace tarnview {

EvaluateEntranceWidget::EvaluateEntranceWidget(QWidget* parent) : QWidget(parent)
{
}

EvaluateEntranceWidget::~EvaluateEntranceWidget()
{
    delete manager;
    manager = nullptr;
    delete entranceButton;
    entranceButton = nullptr;
    // data() is null if the bar has already deleted the hint, and deleting null does nothing.
    delete hintButton.data();
}

void EvaluateEntranceWidget::Initialize()
{
    setFixedSize(entranceSize);
    entranceButton = new BubbleTipsButton(this);
    entranceButton->Initialize();
    entranceButton->setObjectName("evaBtn");
    entranceButton->setFixedSize(entranceSize);
    manager = new EvaluateManager(nullptr);
    manager->Initialize();
    if (!manager->GetIsEvaluated()) {
        InitFirstUsedHint();
    }
    InitNormalUsedProperty();
    LoadEvaluateStyleSheet(this);
    connect(entranceButton, &QPushButton::clicked, this, &EvaluateEntranceWidget::DisplayEvaluateDialog);
    connect(manager, SIGNAL(HasDecodeHistoryRecord()), this, SLOT(UpdateEvaluateHistoryState()));
}

void EvaluateEntranceWidget::InitFirstUsedHint()
{
    hintButton = new QPushButton(parentWidget());
    hintButton->setIcon(QIcon(hintIcon));
    hintButton->setStyleSheet("QPushButton{border:none; background:transparent;}");
    hintButton->move(mapToGlobal(hintPosition));
    hintButton->show();
    connect(hintButton, &QPushButton::clicked, this, &EvaluateEntranceWidget::DisplayEvaluateDialog);
}

void EvaluateEntranceWidget::InitNormalUsedProperty()
{
    entranceButton->GetBubbleWidget()->close();
    SetNormalUsedDisplayUi(true);
}

void EvaluateEntranceWidget::SetNormalUsedDisplayUi(bool enabled)
{
    if (hintButton != nullptr) {
        hintButton->setEnabled(enabled);
    }
    entranceButton->GetBubbleWidget()->SetText(enabled ? enabledTip : disabledTip);
}

void EvaluateEntranceWidget::UpdateEntranceButtonState(bool enabled)
{
    setEnabled(enabled);
    entranceButton->setEnabled(enabled);
    SetNormalUsedDisplayUi(enabled);
}

void EvaluateEntranceWidget::UpdateEvaluateHistoryState()
{
    if (hintButton != nullptr) {
        hintButton->hide();
    }
}

bool EvaluateEntranceWidget::DisplayEvaluateDialog()
{
    return manager->ExecDisplayDialog();
}

} // namespace tarnview
