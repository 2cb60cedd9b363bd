/*
 * Styles a Button as the orange 80 x 24 primary action and places a hidden LoadingIndicator at its
 * centre. StartLoading and StopLoading switch between the running spinner and the clickable state.
 */
#include "ui_kit/primary_button.h"

#include <QHBoxLayout>

#include "ui_kit/loading_indicator.h"

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent)
    : Button(text, parent),
      m_layout(new QHBoxLayout(this)),
      m_loadingIndicator(new LoadingIndicator(":/ui_kit_1_5/icons/loading_in_primary_button.gif", this))
{
    setFixedSize(80, 24);
    setStyleSheet(
        "QPushButton{    border-radius: 4px;    background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, "
        "y2:1, stop:0 #EC7A47, stop:1 #D74E18);    color: #FFFFFF;    text-align: center;    font-family: "
        "Ubuntu;    font-size: 12px;}"
        "QPushButton:hover{    background-color: #EF7748;}"
        "QPushButton:disabled{    background-color:#BCBCBC;}"
        "QPushButton:pressed{    background-color:#D84F19;}");
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(m_loadingIndicator);
    m_loadingIndicator->hide();
}

void PrimaryButton::StartLoading()
{
    // Disabling blocks further clicks while loading and switches to the grey disabled background
    // rule.
    setEnabled(false);
    m_loadingIndicator->show();
    m_loadingIndicator->Start();
}

void PrimaryButton::StopLoading()
{
    // The button is re-enabled in any case, even if it was disabled before StartLoading.
    m_loadingIndicator->Stop();
    m_loadingIndicator->hide();
    setEnabled(true);
}
