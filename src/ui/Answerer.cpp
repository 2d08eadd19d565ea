/*
 * Holds the scripted answerer and the process-wide answerer slot. Each ScriptedAnswerer method
 * takes the same mutex, so answers can be pushed while questions arrive from another thread.
 * Respond records every question first, then answers from the queue, the first-key fallback, or
 * fallback_, in that order.
 */
#include "ui/Answerer.hpp"

#include <atomic>

namespace trelvo::ui {

void ScriptedAnswerer::Push(Answer answer) {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(answer);
}

void ScriptedAnswerer::SetFallback(std::optional<Answer> fallback) {
    std::lock_guard<std::mutex> guard(lock_);
    fallback_ = fallback;
}

void ScriptedAnswerer::SetFallbackToFirstKey(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    fallbackFirstKey_ = on;
}

std::optional<Answer> ScriptedAnswerer::Respond(const Question& question) {
    std::lock_guard<std::mutex> guard(lock_);
    asked_.push_back(question);
    if (queue_.empty()) {
        // The first-key fallback outranks fallback_. A question with no keys falls through to
        // fallback_.
        if (fallbackFirstKey_ && !question.answers.empty()) return Answer{question.answers.front(), -1};
        return fallback_;
    }
    const Answer answer = queue_.front();
    queue_.pop_front();
    return answer;
}

std::vector<Question> ScriptedAnswerer::Asked() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
}

namespace {
std::atomic<Answerer*> g_answerer{nullptr};
}

Answerer* CurrentAnswerer() { return g_answerer.load(); }
// Returns the previous answerer, so a caller can put it back.
Answerer* SetAnswerer(Answerer* answerer) { return g_answerer.exchange(answerer); }

}  // namespace trelvo::ui
