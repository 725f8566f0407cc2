#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs the event loop until an asynchronous call hands over its result, at most `bound`.
// `start` gets the callback to pass on: await<QString>([&](auto done) { Check(runner, done); }).
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(const T&)>)>& start,
                       std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    struct Waiting {
        QEventLoop loop;
        std::optional<T> result;
    };
    auto waiting = std::make_shared<Waiting>();
    start([waiting](const T& value) {
        waiting->result = value;
        waiting->loop.quit();
    });
    if (!waiting->result) {
        QTimer::singleShot(bound, &waiting->loop, &QEventLoop::quit);
        waiting->loop.exec();
    }
    return waiting->result;
}
