#pragma once

#include <QCoroTask>

#include <algorithm>
#include <list>

namespace tolvin {

// Coroutines started from a signal or a click, kept until they end: an answer may outlive the
// call that asked for it. Each owner checks that it still exists when an answer comes.
class RunningTasks
{
public:
    void add(QCoro::Task<>&& task)
    {
        m_tasks.remove_if([](const QCoro::Task<>& running) { return running.isReady(); });
        m_tasks.push_back(std::move(task));
    }

    [[nodiscard]] bool idle() const
    {
        return std::all_of(m_tasks.cbegin(), m_tasks.cend(), [](const QCoro::Task<>& task) { return task.isReady(); });
    }

private:
    std::list<QCoro::Task<>> m_tasks;
};

} // namespace tolvin
