#pragma once
// Answers for modal questions without a person: tests, CI and headless runs set an answerer so
// that no message box, dialog, keyboard or page ever waits for input that cannot come.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::ui {

struct Question {
    enum class Kind { Message, Dialog };
    Kind kind = Kind::Message;
    std::string caption;
    std::string text;
    unsigned type = 0;             // message-box type
    std::vector<int> answers;      // the results its keys can give
    std::vector<std::string> choices;  // a dialog's list
};

struct Answer {
    int result = 0;
    int selected = -1;  // a dialog's chosen list entry
};

class Answerer {
public:
    virtual ~Answerer() = default;
    // An answer, or nullopt to show the question to the person at the screen.
    virtual std::optional<Answer> Respond(const Question& question) = 0;
};

// Gives queued answers in order and records every question. With the queue empty it answers
// `fallback` (nullopt there means: show the question).
class ScriptedAnswerer final : public Answerer {
public:
    void Push(Answer answer);
    void Push(int result) { Push(Answer{result, -1}); }
    void SetFallback(std::optional<Answer> fallback);
    // With the queue empty, answer with the question's first key (a headless run: nobody is
    // there to answer, and the first key is the cautious one: Cancel, No or the only OK).
    void SetFallbackToFirstKey(bool on);
    std::optional<Answer> Respond(const Question& question) override;
    std::vector<Question> Asked() const;

private:
    mutable std::mutex lock_;
    std::deque<Answer> queue_;
    std::optional<Answer> fallback_;
    bool fallbackFirstKey_ = false;
    std::vector<Question> asked_;
};

// Process-wide answerer; nullptr (the default) shows every question.
Answerer* CurrentAnswerer();
Answerer* SetAnswerer(Answerer* answerer);

}  // namespace trelvo::ui
