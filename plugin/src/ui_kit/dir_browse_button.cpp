/*
 * Directory chooser button: a click opens a folder-only dialog starting at the last chosen folder,
 * at first the Downloads folder under home, and a non-empty choice becomes the new start and is
 * emitted.
 */
#include "ui_kit/dir_browse_button.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QStandardPaths>

DirBrowseButton::DirBrowseButton(QWidget* parent)
    : Button(parent),
      m_layout(new QHBoxLayout(this)),
      m_lastPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Downloads")
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignCenter);
    setStyleSheet(
        "QPushButton{    border-image: url(:/ui_kit_1_5/icons/file_browse_button.png);    width: 24px;    "
        "height: 24px;    border-radius: 4px;}");
    // Browse is a plain member function, which the pointer-to-member form of connect accepts
    // without a slots declaration.
    connect(this, &QPushButton::clicked, this, &DirBrowseButton::Browse);
}

void DirBrowseButton::Browse()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Obtain the file path"), m_lastPath,
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog answers with an empty path: the user chose nothing,
    // so nothing is reported.
    if (chosen.isEmpty()) {
        return;
    }
    m_lastPath = chosen;
    emit SendFilePath(m_lastPath);
}
