/*
 * Builds the fixed 350 by 27 bar of a definition tree. An inner title widget carries a horizontal
 * layout of check box, caption, stretch and search button. The constructor then names the header
 * and loads its style sheet.
 */
#include "msg_viewer_panel/definition/msg_definition_header.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "msg_viewer_panel/common_helper.h"

namespace tarnview {

namespace {
const int kHeaderWidth = 350;
const int kHeaderHeight = 27;
}  // namespace

MsgDefinitionHeader::MsgDefinitionHeader(QWidget* parent) : QWidget(parent)
{
    InitHeader();
    setObjectName("MsgDefinitionHead");
    CommonHelper::SetStyleSheet(":/definitionqrc/qss/msg_definition_main.qss", this);
}

MsgDefinitionHeader::~MsgDefinitionHeader() = default;

void MsgDefinitionHeader::InitHeader()
{
    setFixedSize(kHeaderWidth, kHeaderHeight);
    headerWidget = new QWidget(this);
    headerWidget->setFixedHeight(kHeaderHeight);
    // The title bar is a plain widget: it paints its style-sheet background itself.
    headerWidget->setAttribute(Qt::WA_StyledBackground, true);
    headerLayout = new QHBoxLayout(headerWidget);
    // These widgets are parented to the header here; adding them to headerLayout moves them onto
    // headerWidget.
    checkBox = new QCheckBox(this);
    nameLabel = new QLabel(this);
    nameLabel->setObjectName("nameLabel");
    iconBtn = new QPushButton(this);
    iconBtn->setObjectName("iconBtn");
    iconBtn->setCheckable(true);
    // A dynamic property that style-sheet selectors can match on; it starts false.
    iconBtn->setProperty("search", false);
    headerLayout->addWidget(checkBox);
    headerLayout->addWidget(nameLabel);
    headerLayout->addStretch();
    headerLayout->addWidget(iconBtn);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(8, 5, 6, 6);
    // Set last so the title bar covers the whole header from its top-left corner.
    headerWidget->move(0, 0);
    headerWidget->resize(kHeaderWidth, kHeaderHeight);
}

void MsgDefinitionHeader::SetHeaderText(const QString& text)
{
    nameLabel->setText(text);
}

void MsgDefinitionHeader::SetHeaderObjectName(const QString& name)
{
    headerWidget->setObjectName(name);
}

}  // namespace tarnview
