#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// When the landing's stories move on: each shows for a story's length, then the next one if its
// picture is ready (else it asks again a little later); a click shows any. Nothing moves while the
// pointer rests on the stories, under reduced motion, or while the window is away; a pause keeps
// what was left of the story's time. Starts at the first story, with no picture ready.
class StoryCarousel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the landing")
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY pausedChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY pausedChanged)
    Q_PROPERTY(bool away READ away WRITE setAway NOTIFY pausedChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)

public:
    static constexpr int kStoryMs = 4500;
    static constexpr int kRetryMs = 400;

    explicit StoryCarousel(int count, int storyMs = kStoryMs, int retryMs = kRetryMs, QObject* parent = nullptr);

    [[nodiscard]] int count() const { return int(m_ready.size()); }
    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    [[nodiscard]] bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    [[nodiscard]] bool away() const { return m_away; }
    void setAway(bool away);
    [[nodiscard]] bool paused() const { return m_hovered || m_reducedMotion || m_away || !m_running; }

    // Starts the clock when the landing shows, stops it when it goes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // A picture decoded or failed: either way it no longer holds the stories back.
    Q_INVOKABLE void markReady(int index);
    Q_INVOKABLE void show(int index);
    // How far the shown story's time has run, 0 to 1. `tick` only makes a binding ask again.
    Q_INVOKABLE [[nodiscard]] qreal progress(int tick = 0) const;

Q_SIGNALS:
    void currentChanged();
    void pausedChanged();

private:
    void setCurrent(int index);
    void follow();
    void onTimeout();

    QList<bool> m_ready;
    int m_storyMs;
    int m_retryMs;
    int m_current = 0;
    bool m_hovered = false;
    bool m_reducedMotion = false;
    bool m_away = false;
    bool m_running = false;
    // The shown story's time already run through pauses, and the clock of the running stretch.
    qint64 m_spentMs = 0;
    QElapsedTimer m_since;
    QTimer m_timer;
};

} // namespace tolvin
