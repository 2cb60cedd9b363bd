/*
 * Hosts the pages of one display panel in a QStackedWidget and switches among them by ViewType.
 * CreateStructuredView must be called once before use: it starts the clock and adds the pages in
 * the order NoData, KeyValue (the scroll area) and Table, so each enum value is its page's index.
 * Colour and alignment setters reach only the page of the current type, so UpdateView re-applies
 * the stored values after every switch. Each clock tick moves arrived messages into the data
 * handler's frame.
 */
#include "msg_viewer_panel/views/structured_data_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "msg_viewer_panel/common_helper.h"
#include "msg_viewer_panel/data/msg_record.h"
#include "msg_viewer_panel/views/key_value_view.h"
#include "msg_viewer_panel/views/table_view.h"

namespace tarnview {

StructuredDataView::StructuredDataView(MsgRecord& record, QWidget* parent) : QWidget(parent), record(record) {}

StructuredDataView::~StructuredDataView()
{
    // The clock reads the record: it must not fire while the members go.
    clock.stop();
}

void StructuredDataView::CreateStructuredView()
{
    stack = new QStackedWidget(this);
    layout = new QVBoxLayout();

    connect(&clock, &QTimer::timeout, this, &StructuredDataView::UpdateFrequency);
    clock.setInterval(clockInterval);
    // Starting before the pages exist is harmless: no tick is delivered until control returns to
    // the event loop.
    clock.start();

    noDataLabel = new QLabel(this);
    noDataLabel->setObjectName("noDataView");
    noDataLabel->setText("No Data Selected");
    noDataLabel->setAlignment(Qt::AlignCenter);
    noDataLabel->setScaledContents(true);

    tableView = new TableView(record, this);
    tableView->InitTableView();
    connect(tableView, &TableView::SignalOperateEnd, this, &StructuredDataView::SignalOperateEnd);
    connect(tableView, &TableView::SignalConfigChanged, this, &StructuredDataView::SignalConfigChanged);
    // The table view can send the whole panel back to the No Data page.
    connect(tableView, &TableView::SignalShowNoDataView, this, [this] {
        viewType = NoData;
        UpdateView();
    });

    scrollArea = new QScrollArea(this);
    keyValueView = new KeyValueView(record, this);
    keyValueView->InitKeyValueView();
    scrollArea->setWidget(keyValueView);
    // Lets the key-value view be resized to the scroll area's viewport.
    scrollArea->setWidgetResizable(true);
    keyValueView->setAutoFillBackground(false);
    scrollArea->setAttribute(Qt::WA_StyledBackground);
    keyValueView->setAttribute(Qt::WA_StyledBackground);
    SetScrollBarsStyle();
    connect(keyValueView, &KeyValueView::SignalConfigChanged, this, &StructuredDataView::SignalConfigChanged);

    // The insertion order fixes the indexes 0, 1 and 2 that UpdateView passes to setCurrentIndex.
    stack->addWidget(noDataLabel);
    stack->addWidget(scrollArea);
    stack->addWidget(tableView);
    layout->addWidget(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    CommonHelper::SetStyleSheet(viewStyleSheet, stack);
    setLayout(layout);
}

void StructuredDataView::SetScrollBarsStyle()
{
    if (scrollArea == nullptr) {
        return;
    }
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    horizontal->setObjectName("msg_view_scrollbar_hor");
    vertical->setObjectName("msg_view_scrollbar_ver");
    // Loaded again after a change of "status", so that the sheet's property selectors apply.
    CommonHelper::SetStyleSheet(scrollBarStyleSheet, horizontal);
    CommonHelper::SetStyleSheet(scrollBarStyleSheet, vertical);
}

void StructuredDataView::SetViewType(ViewType type)
{
    viewType = type;
    UpdateView();
}

void StructuredDataView::UpdateView()
{
    if (stack == nullptr) {
        return;
    }
    switch (viewType) {
        case Table:
            // Only stack is checked above; the pages are created together with it.
            tableView->UpdateTableView();
            stack->setCurrentIndex(Table);
            break;
        case KeyValue:
            keyValueView->UpdateKeyValueView();
            stack->setCurrentIndex(KeyValue);
            break;
        // NoData, and any value outside the enum, shows page 0.
        default: stack->setCurrentIndex(NoData); break;
    }
    // E.g. after switching from Table to KeyValue, the key-value view gets the colour that was set
    // while the table was shown.
    SetBackgroundColor(backgroundColor);
    SetStructedDataViewAlignment(alignment);
}

void StructuredDataView::SetStructedDataViewBackgroundColor(const QString& color)
{
    // Stored so UpdateView can re-apply it after a page switch.
    backgroundColor = color;
    SetBackgroundColor(color);
}

void StructuredDataView::SetBackgroundColor(const QString& color)
{
    if (viewType == Table && tableView != nullptr) {
        tableView->SetBackgroundColor(color);
    } else if (viewType == KeyValue && keyValueView != nullptr) {
        keyValueView->SetKeyValueViewBackgroundColor(color);
        if (scrollArea != nullptr) {
            // Only the exact "#0F0F0F" gives the dark scroll-bar status; any other colour gets the
            // light one.
            const char* status = color == "#0F0F0F" ? "blackBackground" : "whiteBackground";
            scrollArea->horizontalScrollBar()->setProperty("status", status);
            scrollArea->verticalScrollBar()->setProperty("status", status);
            SetScrollBarsStyle();
        }
    } else if (viewType == NoData && noDataLabel != nullptr) {
        // Here "white" is the tested value: it gives dark grey text, any other colour light text.
        noDataLabel->setStyleSheet(QString("QLabel#noDataView{font-family:Ubuntu; font-size:12px;color:%1; "
                                           "line-height:16px; font-weight:400;}")
                                       .arg(color == "white" ? "#333333" : "#F2F1F0"));
    }
    // "white" becomes #F2F1F0; any other string is used as the background as given.
    setStyleSheet(color == "white" ? QString("background-color: #F2F1F0;")
                                   : QString("background-color: %1;").arg(color));
}

void StructuredDataView::SetAlignment(const Qt::Alignment& value)
{
    alignment = value;
    SetStructedDataViewAlignment(value);
}

void StructuredDataView::SetStructedDataViewAlignment(const Qt::Alignment& value)
{
    if (viewType == Table && tableView != nullptr) {
        tableView->SetTableViewAlignment(value);
    } else if (viewType == KeyValue && keyValueView != nullptr) {
        keyValueView->SetKeyValueViewAlignment(value);
    }
}

void StructuredDataView::StartTimer(bool start)
{
    if (start) {
        // Restarts the countdown even if the clock is running.
        clock.start(clockInterval);
    } else {
        clock.stop();
    }
    // Only the page of the current type is switched; the other page's timer stays as it was.
    if (viewType == Table && tableView != nullptr) {
        tableView->StartTimer(start);
    } else if (viewType == KeyValue && keyValueView != nullptr) {
        keyValueView->StartTimer(start);
    }
}

int StructuredDataView::GetHeight() const
{
    // Zero for the table and No Data pages.
    return viewType == KeyValue && keyValueView != nullptr ? keyValueView->GetHeight() : 0;
}

void StructuredDataView::AdjustLayout(int columns)
{
    if (viewType == KeyValue && keyValueView != nullptr) {
        keyValueView->AdjustLayout(columns);
    }
}

void StructuredDataView::UpdateFrequency()
{
    try {
        // What the inbox holds belongs to the second that ends now.
        record.subscriber.TakeArrivals();
        record.subscriber.dataHandler.UpdateDataFrame();
    } catch (...) {
        // Nothing leaves a timer slot.
    }
}

}  // namespace tarnview
