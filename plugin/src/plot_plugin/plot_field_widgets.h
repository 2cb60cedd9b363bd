#ifndef TARNVIEW_PLOT_PLUGIN_PLOT_FIELD_WIDGETS_H
#define TARNVIEW_PLOT_PLUGIN_PLOT_FIELD_WIDGETS_H

#include <cstdint>

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarnview {

class PlotWarnEdit;

// One clickable row: a text, optionally after a 16 x 16 icon (with a disabled variant).
class PlotItem : public QWidget {
    Q_OBJECT

public:
    PlotItem(const QString& icon, const QString& disabledIcon, const QString& title, QWidget* parent);
    PlotItem(const QString& title, QWidget* parent);
    void InitUi(bool withIcon);

    QString GetTitle() const { return title; }
    int GetIndex() const { return index; }
    void SetIndex(int value) { index = value; }
    // Only on a row built with an icon.
    void SetItem(const QString& icon, const QString& title);
    void SetDisabled(bool disabled);
    void SetBgColor(const QString& color);

signals:
    void SignalItemClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QString normalStyle;
    const QString disabledStyle;
    QLabel* iconLabel = nullptr;
    QLabel* textLabel = nullptr;
    QString iconPath;
    QString disabledIconPath;
    QString title;
    bool disabled = false;
    int index = 0;
};

// A pop-up list of rows. Attached to a line edit it filters its entries by the edit's
// text (case-insensitive), shows "No matching field." when nothing matches and closes
// when the edit is finished. Only the rows in view exist as widgets (a list may hold
// thousands of fields); rows are made as they scroll into view.
class PlotItemView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowPitch = 30;

    PlotItemView(const QStringList& items, QWidget* parent);
    void InitUi(QLineEdit* edit);
    void InitItems(QVBoxLayout& layout, const QStringList& items);
    void InitScrollArea();
    void UpdateView(const QStringList& items, bool filtered);
    void SetMaxVisibleItems(int count);

    // The entries shown now (the filtered list, or "No matching field.").
    const QStringList& GetShownItems() const { return shown; }
    // The row widgets that exist now.
    const QVector<PlotItem*>& GetRows() const { return rows; }

signals:
    void SignalItemClicked(int32_t index, const QString& text);
    void SignalUpdateFinished();
    void SignalShowLabel();
    void SignalEditFinished();

public slots:
    void SlotLineEditTextChanged(const QString& text);
    void SlotItemClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ClearRows();
    // Gives the rows the container's width, then makes the rows in view.
    void PlaceRows();
    // Makes the rows that lie in view (all of them without a scroll area).
    void BuildVisibleRows();

    int maxVisibleItems = 7;
    QStringList fullList;
    QStringList shown;
    QVector<PlotItem*> rows;
    QVBoxLayout* mainLayout = nullptr;
    QVBoxLayout* itemLayout = nullptr;
    QWidget* itemWidget = nullptr;
    QLineEdit* lineEdit = nullptr;
    QScrollArea* scrollArea = nullptr;
    bool mouseInside = false;
    bool closedByKey = false;
    int visibleCount = 0;
};

// A small drop-down: a label and an arrow button opening a list of its entries.
class PlotComboBox : public QWidget {
    Q_OBJECT

public:
    PlotComboBox(const QString& text, QWidget* parent);
    void InitUi(const QStringList& items);
    void SetCurrentText(const QString& text);
    void SetLabel(const QString& text);
    QString GetCurrentText() const { return currentText; }
    void HideItemView();
    void InitItemView(const QStringList& items);
    void SetStyleSheet(bool active);
    PlotItemView* GetItemView() const { return itemView; }
    QPushButton* GetButton() const { return button; }

signals:
    void SignalTextChanged(const QString& text);

public slots:
    void SlotBtnClicked(bool checked);
    void SlotItemClicked(int32_t index, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const int width = 96;
    const int height = 24;
    const int buttonSize = 16;
    const int listOffset = 27;
    QString currentText;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QWidget* mainWidget = nullptr;
    PlotItemView* itemView = nullptr;
};

enum PlotEditPolicy { NoEdit = 0, SingleClickEdit = 1, DoubleClickEdit = 2 };

// A label that turns into a PlotWarnEdit to be edited and back when editing ends.
class PlotEditLabel : public QWidget {
    Q_OBJECT

public:
    PlotEditLabel(const QString& title, bool titleMode, QWidget* parent);
    void InitUi();

    PlotWarnEdit* GetEdit() const { return edit; }
    QString GetTitle() const { return title; }
    QLabel* GetLabel() const { return label; }
    bool IsEditShown() const;
    void SetTitle(const QString& title, bool plain);
    void SetLabelText(const QString& text);
    void AdjustTitle();
    void ShowEdit();
    void ShowLabel();
    void EditFinished();
    void ClearWarning();
    bool HasContent() const;
    bool HasWarning() const { return warning; }
    void ShowWarning(bool show);
    void SetVerifyName(const QStringList& names);
    void SetEditPolicy(PlotEditPolicy policy) { editPolicy = policy; }
    PlotEditPolicy GetEditPolicy() const { return editPolicy; }
    void SetNeedFocusOut(bool value) { finishOnFocusOut = value; }
    bool EventFilterLabel(QEvent* event);
    bool EventFilterEdit(QEvent* event);

signals:
    void SignalEditFinished(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const QString normalStyle;
    const QString warningStyle;
    QStackedWidget* stack = nullptr;
    QLabel* label = nullptr;
    PlotWarnEdit* edit = nullptr;
    QString title;
    bool titleMode;
    bool finishOnFocusOut = false;
    bool finishedByKey = false;
    bool warning = false;
    PlotEditPolicy editPolicy = DoubleClickEdit;
};

// A style sheet of the plot's resource bundle onto widget: its bytes up to the first zero
// byte as Latin-1; a sheet that cannot be opened is logged ("Failed to open the file.",
// Error, "Plot") and the widget keeps its style. False then.
bool LoadPlotStyleSheet(const QString& path, QWidget* widget);

}  // namespace tarnview

#endif
