/*
 * Ties the story carousel and the testimonial rotation to one show/hide pair. show() puts both
 * back to their first entry before starting their clocks.
 */
#include "landingcontroller.h"

namespace tolvin {

LandingController::LandingController(const QUrl& cdnBase, int storyMs, int testimonialMs, QObject* parent)
    : QObject(parent)
    , m_stories(new StoryModel(cdnBase, this))
    , m_carousel(new StoryCarousel(int(StoryModel::stories().size()), storyMs, StoryCarousel::kRetryMs, this))
    , m_testimonials(new TestimonialModel(cdnBase, this))
{
    m_rotation.setInterval(testimonialMs);
    m_rotation.setTimerType(Qt::CoarseTimer);
    connect(&m_rotation, &QTimer::timeout, this, [this] {
        // Wraps to the first entry, so with three rows 2 goes to 0; the max keeps the modulus from
        // being zero.
        m_testimonial = (m_testimonial + 1) % std::max(1, m_testimonials->rowCount());
        Q_EMIT testimonialChanged();
    });
}

void LandingController::show()
{
    m_carousel->show(0);
    m_carousel->start();
    m_testimonial = 0;
    Q_EMIT testimonialChanged();
    m_rotation.start();
}

void LandingController::hide()
{
    m_carousel->stop();
    m_rotation.stop();
}

} // namespace tolvin
