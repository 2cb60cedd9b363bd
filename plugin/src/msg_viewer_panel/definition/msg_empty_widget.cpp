/*
 * Builds a fixed 349 by 422 white page: an icon above two centred lines saying that the search
 * found nothing and how to go on. Stretches above, below and on both sides keep the column in the
 * middle, with 48 px between the icon and the first line and 8 px between the two lines.
 */
#include "msg_viewer_panel/definition/msg_empty_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace tarnview {

MsgEmptyWidget::MsgEmptyWidget(QWidget* parent) : QWidget(parent) {}

MsgEmptyWidget::~MsgEmptyWidget() = default;

void MsgEmptyWidget::OnInitialize()
{
    setFixedSize(349, 422);
    iconLabel = new QLabel(this);
    iconLabel->setObjectName("EmptyDeviceWgt_labelIcon");
    iconLabel->setPixmap(QPixmap(":image/empty.png"));
    firstLabel = new QLabel(tr("No data found"), this);
    firstLabel->setObjectName("EmptyDeviceWgt_labelFirst");
    secondLabel = new QLabel(tr("Enter another keyword or \nclear the search criteria"), this);
    secondLabel->setObjectName("EmptyDeviceWgt_labelSecond");
    for (QLabel* label : {iconLabel, firstLabel, secondLabel}) {
        label->setAlignment(Qt::AlignCenter);
    }
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(iconLabel, 0, Qt::AlignCenter);
    column->addSpacing(48);
    column->addWidget(firstLabel, 0, Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(secondLabel, 0, Qt::AlignCenter);
    column->addStretch();
    mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addStretch();
    mainLayout->addLayout(column);
    mainLayout->addStretch();
    // The QWidget selector also matches the labels, so they get the white background too.
    setStyleSheet("QWidget{background-color:white;}");
}

}  // namespace tarnview
