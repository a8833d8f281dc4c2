#pragma once
// Driving a background read in a test: reads made responsive on the
// offscreen platform, Cancel pressed once the progress dialog shows, the
// read's worker waited for, and a FIFO whose writer stalls.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "main_window/background_read.h"

namespace tv::testing {

// Presses the read's Cancel once its progress dialog shows, and counts the
// window's timer ticks meanwhile.
struct CancelWhenAsked {
    int ticks = 0;
    bool pressed = false;
    qint64 shownAfterMs = -1;
    QTimer timer;
    QElapsedTimer clock;

    CancelWhenAsked()
    {
        clock.start();
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(w);
                if (progress == nullptr || !progress->isVisible() || pressed)
                    continue;
                shownAfterMs = clock.elapsed();
                pressed = true;
                QPushButton* cancel = progress->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        timer.start();
    }
};

// On the offscreen platform reads stay on the window's thread unless asked.
struct ResponsiveReads {
    ResponsiveReads() { SetResponsiveReadsOffscreen(true); }
    ~ResponsiveReads() { SetResponsiveReadsOffscreen(false); }
    ResponsiveReads(const ResponsiveReads&) = delete;
    ResponsiveReads& operator=(const ResponsiveReads&) = delete;
};

// Whether the reads' workers have ended (all but `others` started before),
// waiting a few seconds at most: a cancelled read must not be left blocked
// behind the window.
inline bool WorkersEnd(int others = 0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BackgroundReadsRunning() > others && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return BackgroundReadsRunning() <= others;
}

// Writes `text` into a FIFO once a reader opens it, then holds it open
// without another byte until the test ends: a writer stalled mid-file.
class StallingWriter {
public:
    StallingWriter(std::string path, std::string text)
        : thread_([this, path = std::move(path), text = std::move(text)] {
              int fd = -1;
              while (fd < 0 && !stop_) {
                  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd < 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              if (fd < 0)
                  return;
              if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
                  wrote_ = true;
              while (!stop_)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              ::close(fd);
          })
    {
    }
    ~StallingWriter()
    {
        stop_ = true;
        thread_.join();
    }
    StallingWriter(const StallingWriter&) = delete;
    StallingWriter& operator=(const StallingWriter&) = delete;
    bool Wrote() const { return wrote_; }

private:
    std::atomic<bool> stop_{false}, wrote_{false};
    std::thread thread_;
};

} // namespace tv::testing
