// The messages and questions an engine command returns, their chaining and the loop that answers them.
#include "engine/document/user_prompts.h"

#include <utility>

UserPrompts& UserPrompts::Tell(std::string text, unsigned flags)
{
    // An empty text is dropped, so a caller can pass a message that may be empty without checking
    // it.
    if (!text.empty()) {
        messages.push_back(platform::BoxMessage{std::move(text), flags});
    }
    return *this;
}

UserPrompts UserPrompts::Ask(platform::BoxMessage box, Resume resume)
{
    UserPrompts asking;
    asking.question = std::move(box);
    asking.resume = std::move(resume);
    return asking;
}

UserPrompts UserPrompts::TellThen(std::string text, std::function<UserPrompts()> rest, unsigned flags)
{
    // With no text there is no box to wait on, so the rest's own prompts are returned as they
    // stand.
    if (text.empty()) {
        return rest();
    }
    // Any button closes the box and the answer is ignored; the rest runs only after the box
    // closes, so its messages follow the text.
    return Ask(platform::BoxMessage{std::move(text), flags}, [rest = std::move(rest)](int) { return rest(); });
}

UserPrompts Then(UserPrompts first, const std::function<UserPrompts(int result)>& next)
{
    // While first still waits on a box, next is pushed into its resume, recursively. It then runs
    // with whatever result the chain ends on, however many boxes come first.
    if (first.question.has_value()) {
        first.resume = [inner = std::move(first.resume), next](int answer) { return Then(inner(answer), next); };
        return first;
    }
    UserPrompts rest = next(first.result);
    // First has ended: next's messages go after first's, and next's question, resume and result
    // replace first's.
    first.messages.insert(first.messages.end(), std::make_move_iterator(rest.messages.begin()),
                          std::make_move_iterator(rest.messages.end()));
    first.question = std::move(rest.question);
    first.resume = std::move(rest.resume);
    first.result = rest.result;
    return first;
}

UserPrompts AfterShown(UserPrompts prompts, std::function<void()> shown)
{
    if (prompts.question.has_value()) {
        prompts.resume = [inner = std::move(prompts.resume), shown = std::move(shown)](int answer) {
            return AfterShown(inner(answer), shown);
        };
        return prompts;
    }
    // Nothing is left to show, so shown runs at once.
    if (prompts.messages.empty()) {
        shown();
        return prompts;
    }
    // The last message becomes a box the rest waits on, so that `shown` runs once it was closed.
    platform::BoxMessage last = std::move(prompts.messages.back());
    prompts.messages.pop_back();
    prompts.question = std::move(last);
    // The result is captured so that closing this box leaves the command's result as it was.
    prompts.resume = [result = prompts.result, shown = std::move(shown)](int) {
        shown();
        return UserPrompts(result);
    };
    return prompts;
}

int RunPrompts(UserPrompts prompts, const std::function<int(const platform::BoxMessage&)>& show)
{
    for (;;) {
        // Each round shows the messages before the question, including the messages returned by
        // the previous resume.
        for (const platform::BoxMessage& message : prompts.messages) {
            show(message);
        }
        if (!prompts.question.has_value()) {
            return prompts.result;
        }
        const int answer = show(*prompts.question);
        UserPrompts::Resume resume = std::move(prompts.resume);
        prompts = resume(answer);
    }
}
