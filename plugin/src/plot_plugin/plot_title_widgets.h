/*
 * Declares the plot's title bar and its per-plot pop-up menu. Both are plain QWidgets that report
 * user actions through signals and build their children only when their Init methods run.
 */
#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_TITLE_WIDGETS_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_TITLE_WIDGETS_H

#include <cstdint>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tarnview {

class PlotItem;

// The plot panel's title bar: icon, title, template button and close button.
class PlotEditTitle : public QWidget {
    Q_OBJECT

public:
    PlotEditTitle(const QString& title, QWidget* parent);
    void InitEditTitle();
    void InitIconLabel();
    void InitTitleEditLabel();
    void InitTemplateButton();
    void InitCloseButton();
    void SetTemplateButtonChecked(bool checked);
    QPushButton* GetTemplateButton() const { return templateButton; }
    QPushButton* GetCloseButton() const { return closeButton; }

signals:
    void SignalCloseButtonClicked();
    // x is the template button's horizontal position within the title bar.
    void SignalTemplateButtonClicked(bool clicked, int32_t x);

private:
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* templateButton = nullptr;
    QPushButton* closeButton = nullptr;
    QString title;
};

// The pop-up menu of one plot: split either way, maximize or restore, remove.
class PlotMoreWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlotMoreWidget(QWidget* parent);
    void InitUi();
    void SetMaximize(bool isMaximize);
    void SetRemoveItemDisabled(bool disabled);
    void SetHorizontalSplitItemDisabled(bool disabled);
    void SetVerticalSplitItemDisabled(bool disabled);

    PlotItem* GetHorizontalItem() const { return horizontalItem; }
    PlotItem* GetVerticalItem() const { return verticalItem; }
    PlotItem* GetMaximizeItem() const { return maximizeItem; }
    PlotItem* GetRemoveItem() const { return removeItem; }

signals:
    void SignalRemovePlot();
    void SignalMaximize(bool isMaximize);
    void SignalSplit(Qt::Orientation orientation);

public slots:
    void SlotSplitHorizontal();
    void SlotSplitVertical();
    void SlotMaximize();

private:
    // Fixed width of the menu body that holds the four entries.
    const int menuWidth = 172;
    const QString horizontalText = "Split Horizontal";
    const QString verticalText = "Split Vertical";
    // Also marks the toggle state: SlotMaximize compares the maximize entry's title with this
    // text.
    const QString maximizeText = "Maximize";
    const QString removeText = "Remove Plot";
    // Shown on the maximize entry while the plot is maximized.
    const QString restoreText = "Restore Window Size";
    PlotItem* horizontalItem = nullptr;
    PlotItem* verticalItem = nullptr;
    PlotItem* maximizeItem = nullptr;
    PlotItem* removeItem = nullptr;
};

}  // namespace tarnview

#endif
