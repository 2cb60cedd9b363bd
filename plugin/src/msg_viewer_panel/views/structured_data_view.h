#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STRUCTURED_DATA_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_STRUCTURED_DATA_VIEW_H

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarnview {

class KeyValueView;
class MsgRecord;
class TableView;

// The content of one display panel: a "No Data Selected" page, the key-value view in a
// scroll area or the table view, one shown at a time by the view type. Owns the display
// panel's one-second clock that turns the counted messages into frequencies, and hands the
// panel's background colour and alignment to the page shown. Reads the record, never owns
// it. GUI thread only.
class StructuredDataView : public QWidget {
    Q_OBJECT

public:
    // The value is the page's index in the stack.
    enum ViewType { NoData = 0, KeyValue = 1, Table = 2 };

    StructuredDataView(MsgRecord& record, QWidget* parent = nullptr);
    ~StructuredDataView() override;

    void CreateStructuredView();
    void UpdateView();
    void SetStructedDataViewBackgroundColor(const QString& color);
    void SetBackgroundColor(const QString& color);
    void SetAlignment(const Qt::Alignment& alignment);
    void SetStructedDataViewAlignment(const Qt::Alignment& alignment);
    void StartTimer(bool start);
    int GetHeight() const;
    void AdjustLayout(int columns);
    void SetTopLevel(bool value) { topLevel = value; }
    bool GetTopLevel() const { return topLevel; }

    ViewType GetViewType() const { return viewType; }
    TableView* GetTableView() const { return tableView; }
    KeyValueView* GetKeyValueView() const { return keyValueView; }
    QStackedWidget* GetStack() const { return stack; }
    QLabel* GetNoDataLabel() const { return noDataLabel; }
    QScrollArea* GetScrollArea() const { return scrollArea; }
    const QTimer& GetClock() const { return clock; }
    QString GetBackgroundColor() const { return backgroundColor; }
    Qt::Alignment GetAlignment() const { return alignment; }

signals:
    void SignalOperateEnd();
    void SignalConfigChanged();

public slots:
    void SetViewType(ViewType type);

private slots:
    void UpdateFrequency();

private:
    void SetScrollBarsStyle();

    MsgRecord& record;
    // Qt children of this view; the pointers do not own.
    QStackedWidget* stack = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* noDataLabel = nullptr;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString viewStyleSheet = ":/tableKeyValue/structured_view.qss";
    QString scrollBarStyleSheet = ":/tableKeyValue/key_value_scroll.qss";
    QScrollArea* scrollArea = nullptr;
    TableView* tableView = nullptr;
    KeyValueView* keyValueView = nullptr;
    ViewType viewType = NoData;
    QTimer clock;
    int clockInterval = 1000;
    QString backgroundColor = "white";
    bool topLevel = true;
};

}  // namespace tarnview

#endif
