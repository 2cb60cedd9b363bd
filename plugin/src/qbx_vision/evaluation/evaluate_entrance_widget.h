#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_ENTRANCE_WIDGET_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_ENTRANCE_WIDGET_H

#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tarnview {

class BubbleTipsButton;
class EvaluateManager;

// The way into the decoder performance evaluation: a 20 x 20 icon button for the video
// wall's bar that opens the evaluation dialog. It owns the evaluation manager (and so the
// dialog and the records file). The owner enables it only while no video is open; until
// a result is recorded a hint button next to it invites a first evaluation.
// Construct with the bar as parent and call Initialize before the bar is laid out.
// GUI thread only.
class EvaluateEntranceWidget : public QWidget {
    Q_OBJECT
public:
    explicit EvaluateEntranceWidget(QWidget* parent = nullptr);
    ~EvaluateEntranceWidget() override;

    void Initialize();
    void UpdateEntranceButtonState(bool enabled);
    // Opens the dialog modally; true when it ended accepted.
    bool DisplayEvaluateDialog();

    // For tests.
    EvaluateManager* GetManager() const { return manager; }
    BubbleTipsButton* GetEntranceButton() const { return entranceButton; }
    QPushButton* GetHintButton() const { return hintButton; }

public slots:
    void UpdateEvaluateHistoryState();

private:
    void InitFirstUsedHint();
    void InitNormalUsedProperty();
    void SetNormalUsedDisplayUi(bool enabled);

    EvaluateManager* manager = nullptr;         // owned
    BubbleTipsButton* entranceButton = nullptr;  // owned
    // Owned; a child of the bar, which may delete it first.
    QPointer<QPushButton> hintButton;
    QSize entranceSize {20, 20};
    QPoint hintPosition {160, 10};
    QString hintIcon = ":/evaluateqrc/assets/image/ic_evaluate_entrance_hint.png";
    QString enabledTip = "Click the button to evaluate the decoder performance.";
    QString disabledTip = "To evaluate the decoder performance, close all videos first.";
};

} // namespace tarnview

#endif
