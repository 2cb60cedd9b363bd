#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_EMPTY_WIDGET_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_EMPTY_WIDGET_H

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tarnview {

// Shown in place of a tree that a search left without rows.
class MsgEmptyWidget : public QWidget {
    Q_OBJECT

public:
    explicit MsgEmptyWidget(QWidget* parent = nullptr);
    ~MsgEmptyWidget() override;

    // Builds the page; called once, right after construction.
    void OnInitialize();

private:
    QHBoxLayout* mainLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* firstLabel = nullptr;
    QLabel* secondLabel = nullptr;
};

}  // namespace tarnview

#endif
