// Between the stand-in's server thread and its view window. The server hands
// over a copy of the robot after every change and never waits for the window;
// the window hands console lines back, which the server carries out in its
// own loop as if they had been typed.
#pragma once

#include "SimRobot.h"

#include <chrono>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace aibo_sim {

struct ViewEvent {
    enum Kind { Command, Reset } kind = Command;
    std::string text;
    bool known = true;
    std::chrono::system_clock::time_point when;
    SimRobot::Pose pose{}; // after the command
};

class ViewLink {
public:
    ViewLink()
    {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
    }
    ~ViewLink()
    {
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }
    ViewLink(const ViewLink&) = delete;
    ViewLink& operator=(const ViewLink&) = delete;

    // What the window takes over in one go.
    struct Batch {
        std::optional<SimRobot> robot;
        std::vector<ViewEvent> events;
        std::optional<std::vector<unsigned char>> sent; // the last camera packet sent, as sent
        int sentNumber = 0;
        std::chrono::system_clock::time_point sentWhen;
        std::vector<std::string> reports; // "ansicht" requests, in order
        bool ended = false;
    };

    // Server side. Each call is a copy under the lock, never a wait for the window.
    void Changed(const SimRobot& robot, std::optional<ViewEvent> event = std::nullopt)
    {
        Update([&](Batch& b) {
            b.robot = robot;
            if (event) {
                // A window that cannot keep up loses old path points, not the server's time.
                if (b.events.size() >= kMaxEvents)
                    b.events.erase(b.events.begin(), b.events.begin() + kMaxEvents / 2);
                b.events.push_back(std::move(*event));
            }
        });
    }
    void Sent(const std::string& body, int number)
    {
        Update([&](Batch& b) {
            b.sent.emplace(body.begin(), body.end());
            b.sentNumber = number;
            b.sentWhen = std::chrono::system_clock::now();
        });
    }
    void Report(const std::string& argument)
    {
        Update([&](Batch& b) { b.reports.push_back(argument); });
    }
    void Ended()
    {
        Update([](Batch& b) { b.ended = true; });
    }
    int WakeFd() const { return m_wake[0]; }
    std::vector<std::string> TakeLines()
    {
        char buf[256];
        while (::read(m_wake[0], buf, sizeof buf) > 0) {
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> lines(m_lines.begin(), m_lines.end());
        m_lines.clear();
        return lines;
    }

    // Window side.
    void Post(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        ssize_t ignored = ::write(m_wake[1], "x", 1); // a full pipe already wakes the server
        (void)ignored;
    }
    // notify runs on the server thread once per batch; it must only post.
    void SetNotify(std::function<void()> notify)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notify = std::move(notify);
    }
    Batch Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Batch b = std::move(m_batch);
        m_batch = Batch();
        m_notified = false;
        return b;
    }

private:
    static constexpr std::size_t kMaxEvents = 20000;

    template <class F>
    void Update(F change)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_batch);
        if (!m_notified && m_notify) {
            m_notified = true;
            m_notify();
        }
    }

    std::mutex m_mutex;
    Batch m_batch;
    bool m_notified = false;
    std::function<void()> m_notify;
    std::deque<std::string> m_lines;
    int m_wake[2] = {-1, -1};
};

} // namespace aibo_sim
