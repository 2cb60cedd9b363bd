#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_VIEW_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_TABLE_VIEW_H

#include <cstdint>

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include "msg_viewer_panel/views/build_in_table_view.h"

class QScrollBar;
class QVBoxLayout;

namespace tarnview {

class MsgRecord;
class MsgTransformDialog;
class TableHeaderView;
class TableModel;

// The table page of a table panel: the table with its header, model and "Convert
// Constants" dialog. It turns the header's column requests into calls on the model and the
// table, applies the panel's background and alignment, and relays that an operation ended
// or the saved configuration changed. Rebuilt with a new header and model at every
// UpdateTableView. GUI thread only.
class TableView : public QWidget {
    Q_OBJECT

public:
    TableView(MsgRecord& record, QWidget* parent = nullptr);
    ~TableView() override;

    void InitTableView();
    void InitTable();
    void InitMsgTransFromDialog();
    void InitFont();
    void SetScrollBarsStyle();
    void ReInitTable();
    void UpdateTableView();
    void SetAlignment(const Qt::Alignment& alignment);
    void SetTableViewAlignment(const Qt::Alignment& alignment);
    void StartTimer(bool start);

    BuildInTableView* GetTable() const { return table; }
    TableHeaderView* GetHeader() const { return header; }
    TableModel* GetModel() const { return model; }
    MsgTransformDialog* GetDialog() const { return dialog; }

signals:
    void SignalOperateEnd();
    void SignalShowNoDataView();
    void SignalConfigChanged();

public slots:
    void SetBackgroundColor(const QString& color);
    void OnDeleteHeader(int32_t index);
    void OnSetColumnVisible(int32_t column, bool isVisible);
    void OnSetBlankDataIsVisible(int32_t column, bool isVisible, bool isAscend);
    void SetSortIndexAndIsAcending(int32_t index, bool isAscendingTemp);
    void OnConvertConstants(int32_t index, bool isConvert);

private slots:
    void ShowToolTip(const QModelIndex& index);

private:
    QString scrollBarStyleSheet = ":/tableKeyValue/key_value_scroll.qss";
    int32_t fontPixelSize = 12;
    MsgRecord& record;
    QVBoxLayout* layout = nullptr;
    TableHeaderView* header = nullptr;
    BuildInTableView* table = nullptr;
    TableModel* model = nullptr;
    MsgTransformDialog* dialog = nullptr;
    QString backgroundColor;
    QScrollBar* verticalBar = nullptr;
    QScrollBar* horizontalBar = nullptr;
    Qt::Alignment alignment = Qt::AlignLeft;
};

}  // namespace tarnview

#endif
