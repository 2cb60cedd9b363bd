#ifndef TARNVIEW_UI_KIT_LOADING_INDICATOR_H
#define TARNVIEW_UI_KIT_LOADING_INDICATOR_H

#include <QLabel>

class QMovie;

// A 24 x 24 animated spinner; it stands still until Start.
class LoadingIndicator : public QLabel {
    Q_OBJECT

public:
    LoadingIndicator(const QString& gifPath, QWidget* parent = nullptr);

    void Start();
    void Stop();

private:
    QMovie* m_movie = nullptr;
};

#endif  // TARNVIEW_UI_KIT_LOADING_INDICATOR_H
