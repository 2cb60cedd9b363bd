/*
 * Plays a GIF through a QMovie owned by the label, scaled to 24 x 24 and centred; Start and Stop
 * only forward to that movie.
 */
#include "ui_kit/loading_indicator.h"

#include <QMovie>

LoadingIndicator::LoadingIndicator(const QString& gifPath, QWidget* parent)
    : QLabel(parent), m_movie(new QMovie(this))
{
    setAlignment(Qt::AlignCenter);
    m_movie->setScaledSize(QSize(24, 24));
    m_movie->setFileName(gifPath);
    setMovie(m_movie);
}

void LoadingIndicator::Start()
{
    m_movie->start();
}

void LoadingIndicator::Stop()
{
    m_movie->stop();
}
