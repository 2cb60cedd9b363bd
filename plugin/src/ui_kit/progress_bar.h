#ifndef TARNVIEW_UI_KIT_PROGRESS_BAR_H
#define TARNVIEW_UI_KIT_PROGRESS_BAR_H

#include <QProgressBar>

// Thin (4 px) green-on-grey progress bar without text.
class ProgressBar : public QProgressBar {
public:
    explicit ProgressBar(QWidget* parent = nullptr);
};

#endif  // TARNVIEW_UI_KIT_PROGRESS_BAR_H
