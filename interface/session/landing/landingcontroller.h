#pragma once

#include "storycarousel.h"
#include "storymodel.h"
#include "testimonialmodel.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The landing's state: the agent stories and their carousel, and the testimonials, which move on
// every 6 s while the landing shows. Lives on the GUI thread; still until `show`.
class LandingController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(tolvin::StoryModel* stories READ stories CONSTANT)
    Q_PROPERTY(tolvin::StoryCarousel* carousel READ carousel CONSTANT)
    Q_PROPERTY(tolvin::TestimonialModel* testimonials READ testimonials CONSTANT)
    Q_PROPERTY(int testimonial READ testimonial NOTIFY testimonialChanged)

public:
    static constexpr int kTestimonialMs = 6000;

    explicit LandingController(const QUrl& cdnBase, int storyMs = StoryCarousel::kStoryMs,
                               int testimonialMs = kTestimonialMs, QObject* parent = nullptr);

    [[nodiscard]] StoryModel* stories() const { return m_stories; }
    [[nodiscard]] StoryCarousel* carousel() const { return m_carousel; }
    [[nodiscard]] TestimonialModel* testimonials() const { return m_testimonials; }
    [[nodiscard]] int testimonial() const { return m_testimonial; }

    // When the landing shows: the first story and testimonial, and both clocks running.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void testimonialChanged();

private:
    StoryModel* m_stories;
    StoryCarousel* m_carousel;
    TestimonialModel* m_testimonials;
    int m_testimonial = 0;
    QTimer m_rotation;
};

} // namespace tolvin
