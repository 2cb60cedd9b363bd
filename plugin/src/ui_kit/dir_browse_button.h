#ifndef TARNVIEW_UI_KIT_DIR_BROWSE_BUTTON_H
#define TARNVIEW_UI_KIT_DIR_BROWSE_BUTTON_H

#include <QString>

#include "ui_kit/button.h"

class QHBoxLayout;

// A 24 x 24 folder button that asks for a directory. It remembers the last
// chosen directory as the start of the next dialog and reports each choice.
class DirBrowseButton : public Button {
    Q_OBJECT

public:
    explicit DirBrowseButton(QWidget* parent = nullptr);

signals:
    // Emitted for a chosen directory only; a cancelled dialog reports nothing.
    void SendFilePath(const QString& path);

private:
    void Browse();

    QHBoxLayout* m_layout = nullptr;
    QString m_lastPath;
};

#endif  // TARNVIEW_UI_KIT_DIR_BROWSE_BUTTON_H
