#pragma once
// AggregateException: the error a failed task carries, holding the errors that failed it.
//
//     if (task->isFaulted())
//         for (const std::exception_ptr& e : task->exception()->InnerExceptions())
//             Platform::Console::LogException(e);
//     Basalt::AggregateException all({ std::make_exception_ptr(std::runtime_error("disk full")) });
//     all.ToString();   // "disk full": with exactly one inner error, that error's text
//
// what() is always MESSAGE. ToString() with exactly one inner error is that error's text (what()
// of a std::exception, "Unknown error" for anything else); with none or several it is
// "[TaskException: InnerExceptions={0}]", the collection written as its texts in brackets,
// separated by ", " ("[TaskException: InnerExceptions=[disk full, time-out]]").
//
// Not synchronised: a task builds its AggregateException before publishing it and never
// changes it afterwards.
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Basalt {

class AggregateException : public std::exception {
public:
    static constexpr const char* MESSAGE = "Target invocation caused an exception, check InnerExceptions";

    AggregateException() = default;
    explicit AggregateException(std::vector<std::exception_ptr> innerExceptions);

    // A read-only view of the inner errors, in the order they were added.
    std::span<const std::exception_ptr> InnerExceptions() const { return m_innerExceptions; }
    void AddException(std::exception_ptr e);
    std::string ToString() const;
    const char* what() const noexcept override { return MESSAGE; }

    // The text of one error: what() of a std::exception, ToString() of an AggregateException.
    static std::string TextOf(const std::exception_ptr& e);

private:
    std::vector<std::exception_ptr> m_innerExceptions;
};

} // namespace Basalt
