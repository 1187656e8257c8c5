/*
 * Times the move from story to story with a single-shot timer and an elapsed clock. Pause flags,
 * starting and stopping all go through follow(), which banks the time spent or arms the timer with
 * what is left. When it fires, onTimeout() moves on through setCurrent(), which resets the time,
 * or waits again for the next picture.
 */
#include "storycarousel.h"

#include <algorithm>

namespace tolvin {

StoryCarousel::StoryCarousel(int count, int storyMs, int retryMs, QObject* parent)
    : QObject(parent)
    , m_ready(std::max(1, count), false)
    , m_storyMs(storyMs)
    , m_retryMs(retryMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StoryCarousel::onTimeout);
}

void StoryCarousel::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    follow();
}

void StoryCarousel::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    follow();
}

void StoryCarousel::setAway(bool away)
{
    if (away == m_away)
        return;
    m_away = away;
    follow();
}

void StoryCarousel::start()
{
    if (m_running)
        return;
    m_running = true;
    follow();
}

void StoryCarousel::stop()
{
    if (!m_running)
        return;
    m_running = false;
    follow();
}

void StoryCarousel::follow()
{
    // An invalid m_since means the clock is not running, so repeated calls neither count time
    // twice nor restart the timer.
    if (paused()) {
        if (m_since.isValid())
            m_spentMs += m_since.elapsed();
        m_since.invalidate();
        m_timer.stop();
    } else if (!m_since.isValid()) {
        m_since.start();
        // What the story had left; past its end, the next picture is being waited for.
        const qint64 left = m_storyMs - m_spentMs;
        // With 4500 ms stories, a pause after 3000 leaves 1500; a pause at 4900, while waiting for
        // a picture, gives m_retryMs.
        m_timer.start(int(left > 0 ? left : m_retryMs));
    }
    Q_EMIT pausedChanged();
}

void StoryCarousel::markReady(int index)
{
    if (index >= 0 && index < m_ready.size())
        m_ready[index] = true;
}

void StoryCarousel::show(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrent(index);
}

void StoryCarousel::setCurrent(int index)
{
    const bool changed = index != m_current;
    m_current = index;
    // The wait starts over whenever the story shown changes.
    m_spentMs = 0;
    // Makes follow() begin a fresh stretch if not paused, even when the same story is shown again.
    m_since.invalidate();
    m_timer.stop();
    follow();
    if (changed)
        Q_EMIT currentChanged();
}

void StoryCarousel::onTimeout()
{
    const int next = (m_current + 1) % count();
    if (m_ready.at(next)) {
        setCurrent(next);
        return;
    }
    // m_since keeps running, so progress() stays clamped at 1 during this wait.
    m_timer.start(m_retryMs);
}

qreal StoryCarousel::progress(int) const
{
    const qint64 spent = m_spentMs + (m_since.isValid() ? m_since.elapsed() : 0);
    return std::clamp(qreal(spent) / m_storyMs, 0.0, 1.0);
}

} // namespace tolvin
